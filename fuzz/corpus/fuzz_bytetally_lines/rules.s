main:
	addiu $sp,$sp,-8
	.word 0x12345678
	.half 1
	.byte 2
	.balign 4
msg:
	.ascii "Hello %d"

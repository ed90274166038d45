	.file	1 "sample.c"
	.section .mdebug.abi32
	.previous
	.nan	legacy
	.module	fp=xx
	.module	nooddspreg
	.module	arch=mips32r2
	.text
	.align	2
	.globl	average_speed
	.set	nomips16
	.set	nomicromips
	.ent	average_speed
	.type	average_speed, @function
average_speed:
	.frame	$sp,0,$31		# vars= 0, regs= 0/0, args= 0, gp= 0
	.mask	0x00000000,0
	.fmask	0x00000000,0
	.set	noreorder
	.set	nomacro
	addiu	$3,$4,4
	move	$2,$0
	addiu	$4,$4,36
$L2:
	lw	$5,0($3)
	addiu	$3,$3,4
	bne	$3,$4,$L2
	addu	$2,$2,$5

	bgez	$2,$L3
	nop

	addiu	$2,$2,7
$L3:
	jr	$31
	sra	$2,$2,3

	.set	macro
	.set	reorder
	.end	average_speed
	.size	average_speed, .-average_speed
	.align	2
	.globl	itr__tick
	.set	nomips16
	.set	nomicromips
	.ent	itr__tick
	.type	itr__tick, @function
itr__tick:
	.frame	$sp,0,$31		# vars= 0, regs= 0/0, args= 0, gp= 0
	.mask	0x00000000,0
	.fmask	0x00000000,0
	.set	noreorder
	.set	nomacro
	lui	$4,%hi(ctx)
	move	$3,$0
	addiu	$7,$4,%lo(ctx)
	lw	$5,%lo(ctx)($4)
	addiu	$6,$7,32
	move	$2,$7
	addiu	$5,$5,1
	sw	$5,%lo(ctx)($4)
$L7:
	lw	$4,4($2)
	addiu	$2,$2,4
	bne	$2,$6,$L7
	addu	$3,$3,$4

	andi	$2,$5,0x7
	sll	$2,$2,2
	addu	$7,$7,$2
	bgez	$3,$L8
	srl	$2,$5,3

	addiu	$3,$3,7
$L8:
	sra	$3,$3,3
	andi	$5,$5,0xff
	addu	$2,$2,$3
	beq	$5,$0,$L11
	sw	$2,4($7)

	jr	$31
	nop

$L11:
	lui	$4,%hi(banner)
	li	$6,2			# 0x2
	li	$5,1			# 0x1
	j	report
	addiu	$4,$4,%lo(banner)

	.set	macro
	.set	reorder
	.end	itr__tick
	.size	itr__tick, .-itr__tick
	.align	2
	.globl	crc16
	.set	nomips16
	.set	nomicromips
	.ent	crc16
	.type	crc16, @function
crc16:
	.frame	$sp,0,$31		# vars= 0, regs= 0/0, args= 0, gp= 0
	.mask	0x00000000,0
	.fmask	0x00000000,0
	.set	noreorder
	.set	nomacro
	beq	$5,$0,$L19
	addu	$6,$4,$5

	li	$2,65535			# 0xffff
$L18:
	lbu	$5,0($4)
	li	$3,8			# 0x8
	addiu	$4,$4,1
	xor	$2,$2,$5
	andi	$5,$2,0x1
$L25:
	addiu	$3,$3,-1
	beq	$5,$0,$L16
	srl	$2,$2,1

	xori	$2,$2,0xa001
$L16:
	bne	$3,$0,$L25
	andi	$5,$2,0x1

	bne	$6,$4,$L18
	nop

	jr	$31
	nop

$L19:
	jr	$31
	li	$2,65535			# 0xffff

	.set	macro
	.set	reorder
	.end	crc16
	.size	crc16, .-crc16
	.section	.rodata.str1.4,"aMS",@progbits,1
	.align	2
$LC0:
	.ascii	"main\000"
	.data
	.align	2
	.type	ctx, @object
	.size	ctx, 40
ctx:
	.word	0
	.word	1
	.word	2
	.word	3
	.word	4
	.word	5
	.word	6
	.word	7
	.word	8
	.word	$LC0
	.rdata
	.align	2
	.type	banner, @object
	.size	banner, 28
banner:
	.ascii	"speed monitor v%d.%d ready\012\000"
	.ident	"GCC: (Debian 12.2.0-14) 12.2.0"
	.section	.note.GNU-stack,"",@progbits

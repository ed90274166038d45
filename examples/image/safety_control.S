# Safety-control areas of program flash: the image checksum, patched after the link,
# and the pattern that the start-up flash test reads back.
        .section .CRC,"a",@progbits
        .globl  crc_value
        .type   crc_value, @object
        .align  2
crc_value:
        .word   0xffffffff
        .size   crc_value, 4

        .section .TEST_FLASH,"a",@progbits
        .globl  test_flash_pattern
        .type   test_flash_pattern, @object
        .align  2
test_flash_pattern:
        .word   0x55aa55aa, 0xaa55aa55, 0x00ff00ff, 0xff00ff00
        .word   0x0f0f0f0f, 0xf0f0f0f0, 0x33333333, 0xcccccccc
        .size   test_flash_pattern, 32

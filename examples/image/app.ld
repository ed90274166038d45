/* Link of the example application. Program flash is reached through KSEG0, RAM
 * through KSEG1; the reset vector sits in the boot area. Every application section
 * follows the naming convention: replication, sharing or checking, kind.
 * Sizes are written as numbers, not as script symbols, so that the symbol table holds
 * no absolute values that would read as RAM addresses. */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(_reset)

MEMORY
{
    BOOT  (rx) : ORIGIN = 0xBFC00000, LENGTH = 0x3000
    FLASH (rx) : ORIGIN = 0x9D000000, LENGTH = 0x80000
    RAM   (rw) : ORIGIN = 0xA0000000, LENGTH = 0x8000
}

SECTIONS
{
    .boot : { KEEP(*(.boot)) } > BOOT

    /* Program flash */
    .NR_FN : { KEEP(*(.NR_FN)) *(.text .text.*) } > FLASH
    .R1_FN : { KEEP(*(.R1_FN)) } > FLASH
    .R2_FN : { KEEP(*(.R2_FN)) } > FLASH
    .R_S_CST : ALIGN(4) { KEEP(*(.R_S_CST)) } > FLASH
    .R1_CST : ALIGN(4) { KEEP(*(.R1_CST)) } > FLASH
    .R2_CST : ALIGN(4) { KEEP(*(.R2_CST)) } > FLASH
    .NR_CST : ALIGN(4) { KEEP(*(.NR_CST)) *(.rodata .rodata.*) } > FLASH
    .TEST_FLASH : ALIGN(16) { KEEP(*(.TEST_FLASH)) } > FLASH
    /* Everything up to the 16-byte checksum area at the end is free program memory. */
    .FREE_FLASH (NOLOAD) : {
        . += ORIGIN(FLASH) + LENGTH(FLASH) - 0x10 - ABSOLUTE(.);
    } > FLASH
    .CRC ORIGIN(FLASH) + LENGTH(FLASH) - 0x10 : {
        KEEP(*(.CRC))
        . = 0x10;
    } > FLASH

    /* RAM, cleared by the start-up code. The shared variables section is empty for
     * now; the assignment keeps it in the image so that its place stays reserved. */
    __ram_start = ORIGIN(RAM);
    .R_S_VAR (NOLOAD) : { . = .; KEEP(*(.R_S_VAR)) } > RAM
    .R1_CHK_VAR (NOLOAD) : ALIGN(4) { KEEP(*(.R1_CHK_VAR)) } > RAM
    .R2_CHK_VAR (NOLOAD) : ALIGN(4) { KEEP(*(.R2_CHK_VAR)) } > RAM
    .R1_NCHK_VAR (NOLOAD) : ALIGN(4) { KEEP(*(.R1_NCHK_VAR)) } > RAM
    .R2_NCHK_VAR (NOLOAD) : ALIGN(4) { KEEP(*(.R2_NCHK_VAR)) } > RAM
    .R_NS_VAR (NOLOAD) : ALIGN(4) { KEEP(*(.R_NS_VAR)) } > RAM
    .NR_S_VAR (NOLOAD) : ALIGN(4) { KEEP(*(.NR_S_VAR)) } > RAM
    .NR_VAR (NOLOAD) : ALIGN(4) {
        KEEP(*(.NR_VAR))
        *(.data .data.* .bss .bss.* COMMON)
        . = ALIGN(4);
    } > RAM
    __ram_end = .;
    /* Free RAM up to the 2 KiB stack at the end. */
    .FREE_RAM (NOLOAD) : {
        . += ORIGIN(RAM) + LENGTH(RAM) - 0x800 - ABSOLUTE(.);
    } > RAM
    .stack (NOLOAD) : {
        . += 0x800;
        __stack_top = ABSOLUTE(.);
    } > RAM

    /DISCARD/ : {
        *(.reginfo) *(.MIPS.abiflags) *(.MIPS.options) *(.pdr) *(.comment)
        *(.gnu.attributes) *(.mdebug.*) *(.note.*) *(.eh_frame)
    }
}

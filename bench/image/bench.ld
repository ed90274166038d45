/* Link of the benchmark images: the layout of the example application with room for
 * a million symbols. */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(_start)

MEMORY
{
    FLASH (rx) : ORIGIN = 0x9D000000, LENGTH = 0x2000000
    RAM   (rw) : ORIGIN = 0xA0000000, LENGTH = 0x4000000
}

SECTIONS
{
    .NR_FN : { *(.NR_FN) } > FLASH
    .R1_FN : { *(.R1_FN) } > FLASH
    .R2_FN : { *(.R2_FN) } > FLASH
    .R_S_CST : { *(.R_S_CST) } > FLASH
    .R1_CST : { *(.R1_CST) } > FLASH
    .R2_CST : { *(.R2_CST) } > FLASH
    .NR_CST : { *(.NR_CST) } > FLASH
    .TEST_FLASH : ALIGN(16) { . += 0x20; } > FLASH
    .FREE_FLASH (NOLOAD) : {
        . += ORIGIN(FLASH) + LENGTH(FLASH) - 0x10 - ABSOLUTE(.);
    } > FLASH
    .CRC ORIGIN(FLASH) + LENGTH(FLASH) - 0x10 : { . = 0x10; } > FLASH

    .R_S_VAR (NOLOAD) : { . = .; } > RAM
    .R1_CHK_VAR (NOLOAD) : { *(.R1_CHK_VAR) } > RAM
    .R2_CHK_VAR (NOLOAD) : { *(.R2_CHK_VAR) } > RAM
    .R1_NCHK_VAR (NOLOAD) : { *(.R1_NCHK_VAR) } > RAM
    .R2_NCHK_VAR (NOLOAD) : { *(.R2_NCHK_VAR) } > RAM
    .R_NS_VAR (NOLOAD) : { *(.R_NS_VAR) } > RAM
    .NR_S_VAR (NOLOAD) : { *(.NR_S_VAR) } > RAM
    .NR_VAR (NOLOAD) : { *(.NR_VAR) } > RAM
    .FREE_RAM (NOLOAD) : {
        . += ORIGIN(RAM) + LENGTH(RAM) - 0x800 - ABSOLUTE(.);
    } > RAM
    .stack (NOLOAD) : { . += 0x800; } > RAM

    /DISCARD/ : { *(.reginfo) *(.MIPS.abiflags) *(.pdr) *(.gnu.attributes) }
}

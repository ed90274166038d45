#!/bin/sh
# Writes a MIPS32 image of COUNT functions for stackdepth's bench: a call tree (function i
# calls 2i+1 and 2i+2) of frames of 8 to 40 bytes, with branches, a loop in every seventh
# function and a tail call in every hundredth, assembled and linked by the cross compiler.
# Usage: make_image.sh COUNT OUTPUT.elf
set -eu
count=$1
out=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/stackdepth-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
awk -v n="$count" 'BEGIN {
    print "        .set noreorder"
    print "        .set nomacro"
    print "        .text"
    print "        .globl _start"
    print "        .type _start, @function"
    print "_start: lui $sp, 0xa001"
    print "        jal f0"
    print "        addiu $sp, $sp, -32768"
    print "1:      beq $0, $0, 1b"
    print "        nop"
    print "        .size _start, .-_start"
    for (i = 0; i < n; i++) {
        frame = 8 + 8 * (i % 5)
        printf "        .globl f%d\n        .type f%d, @function\nf%d:\n", i, i, i
        printf "        addiu $sp, $sp, -%d\n        sw $31, 4($sp)\n", frame
        printf "        beq $4, $0, .La%d\n        nop\n", i
        if (2 * i + 1 < n) printf "        jal f%d\n        nop\n", 2 * i + 1
        if (i % 7 == 3) printf ".Lb%d:   addiu $5, $5, -1\n        bne $5, $0, .Lb%d\n        nop\n", i, i
        printf ".La%d:\n", i
        if (i % 100 == 99 && 2 * i + 2 < n) {
            printf "        lw $31, 4($sp)\n        j f%d\n        addiu $sp, $sp, %d\n", 2 * i + 2, frame
        } else {
            if (2 * i + 2 < n) printf "        jal f%d\n        addiu $4, $4, -1\n", 2 * i + 2
            printf "        lw $31, 4($sp)\n        jr $31\n        addiu $sp, $sp, %d\n", frame
        }
        printf "        .size f%d, .-f%d\n", i, i
    }
}' > "$work/bench.S"
mipsel-linux-gnu-gcc -EL -march=mips32r2 -mno-abicalls -fno-pic -G0 -c "$work/bench.S" -o "$work/bench.o"
mipsel-linux-gnu-gcc -EL -nostdlib -static -e _start -Wl,--build-id=none -Wl,-Ttext=0x9d000000 \
    "$work/bench.o" -o "$out"

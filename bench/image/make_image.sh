#!/bin/sh
# Builds a large MIPS32 image for the benchmarks: COUNT symbols spread over the
# convention sections, plus the structures, shared and pointer symbols that the
# footprint and placeplan configurations of this directory select.
#
# Usage: make_image.sh COUNT OUTPUT.elf
#   e.g. make_image.sh 1000000 "$BENCH_OUT/image/bench_1000000.elf"  (about 15 s)
# Needs mipsel-linux-gnu-gcc (assembler and linker of the cross tools) and awk.
# The generated assembly is kept next to the image (OUTPUT.s) and removed on success.
set -eu

if [ "$#" -ne 2 ]; then
    echo "Usage: $0 COUNT OUTPUT.elf" >&2
    exit 1
fi
count=$1
output=$2
here=$(cd "$(dirname "$0")" && pwd)
gcc=${MIPSEL_GCC:-mipsel-linux-gnu-gcc}
asm="$output.s"
mkdir -p "$(dirname "$output")"

awk -v count="$count" '
BEGIN {
    # Sections and the share of the symbols each receives (weights out of 20).
    n = split(".NR_FN .R1_FN .R2_FN .R_S_CST .R1_CST .R2_CST .NR_CST " \
              ".R1_CHK_VAR .R2_CHK_VAR .R1_NCHK_VAR .R2_NCHK_VAR .R_NS_VAR .NR_S_VAR .NR_VAR", \
              names, " ")
    split("2 3 3 1 1 1 1 2 2 1 1 1 0 1", weights, " ")
    total = 0
    for (s = 1; s <= n; s++) total += weights[s]
    print "\t.set\tnoreorder"
    emitted = 0
    for (s = 1; s <= n; s++) {
        name = names[s]
        quota = (s == n) ? count - emitted : int(count * weights[s] / total)
        kind = substr(name, length(name) - 1)
        if (kind == "FN") printf "\t.section %s,\"ax\",@progbits\n", name
        else if (kind == "ST") printf "\t.section %s,\"a\",@progbits\n", name
        else printf "\t.section %s,\"aw\",@nobits\n", name
        if (name == ".NR_FN") printf "\t.globl\t_start\n\t.type\t_start, @function\n_start:\n\tb\t_start\n\tnop\n\t.size\t_start, 8\n"
        if (name == ".R_S_CST") {
            object("g_global_constants", 24, 0)
            object("g_safety_variables_size", 16, 0)
        }
        if (name == ".R1_CHK_VAR") object("g_safety_variables", 64, 1)
        if (name == ".NR_S_VAR") {
            for (k = 0; k < 16; k++) object("shared__exchange_" k, 4, 1)
        }
        if (name == ".NR_VAR") {
            for (k = 0; k < 16; k++) object("ptr__driver_buffer_" k, 4, 1)
        }
        for (k = 0; k < quota; k++) {
            id = emitted + k
            sym = sprintf("module_%04d__%s_%07d", id % 1000, (kind == "FN") ? "operation" : "element", id)
            if (kind == "FN") {
                printf "\t.globl\t%s\n\t.type\t%s, @function\n%s:\n\tjr\t$31\n\tnop\n\t.size\t%s, 8\n", \
                       sym, sym, sym, sym
            } else {
                # Every 50,000th object is big enough to be listed with a hexadecimal size.
                size = (id % 50000 == 49999) ? 100000 + id % 7 * 4 : 4 * (1 + id % 4)
                object(sym, size, kind == "AR")
            }
        }
        emitted += quota
    }
}
function object(sym, size, zero) {
    printf "\t.globl\t%s\n\t.type\t%s, @object\n%s:\n\t.space\t%d\n\t.size\t%s, %d\n", \
           sym, sym, sym, size, sym, size
}' > "$asm"

"$gcc" -EL -march=mips32r2 -mno-abicalls -fno-pic -G0 -c -x assembler "$asm" -o "$output.o"
"$gcc" -EL -nostdlib -static -Wl,--build-id=none -T "$here/bench.ld" "$output.o" -o "$output"
rm -f "$asm" "$output.o"

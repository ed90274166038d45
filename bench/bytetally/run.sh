#!/bin/sh
# bytetally throughput on a 1,000,000-line file made of real cross-compiler output.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work="$BENCH_OUT/bytetally"
mkdir -p "$work"
mipsel-linux-gnu-gcc -O2 -S -o "$work/sample.s" "$here/sample.c"
lines=1000000
awk -v want="$lines" '{ a[NR] = $0 } END { for (i = 0; i < want; i++) print a[i % NR + 1] }' \
    "$work/sample.s" > "$work/big.s"
. "$here/../timing.sh"
best=$(best_of 3 "$BIN/bytetally" "$work/big.s" -n)
echo "bytetally: $lines lines in ${best} s: $(rate "$lines" "$best") lines/s (goal 2000000)"

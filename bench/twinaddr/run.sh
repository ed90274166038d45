#!/bin/sh
# twinaddr throughput on a 1,000,000-line output mapping of the three line forms.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work="$BENCH_OUT/twinaddr"
mkdir -p "$work"
lines=1000000
awk -v want="$lines" 'BEGIN {
    for (i = 0; i < want; i++) {
        a = sprintf("0x9D%06X", i * 4 % 16777216)
        if (i % 3 == 0) printf "= %s ~ %d data_%d\n", a, i % 97, i
        else if (i % 3 == 1) printf "= %s  %s%d\n", a, (i % 100 == 1 ? "itr__f" : "func_"), i
        else printf "= %s * ptr_%d\n", a, i
    }
}' > "$work/big.output_mapping"
. "$here/../timing.sh"
best=$(best_of 3 "$BIN/twinaddr" "$work/big.output_mapping" "$work/link.h")
echo "twinaddr: $lines lines in ${best} s: $(rate "$lines" "$best") lines/s (goal 2000000)"

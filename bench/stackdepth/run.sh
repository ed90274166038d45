#!/bin/sh
# stackdepth on generated images of 25,000 to 200,000 functions (a call tree, see
# make_image.sh): wall time and peak memory, best of ROUNDS, with the JSON report and
# without; the time per KiB of code shows whether the walk stays linear in the code size.
# Environment: BIN, BUILD, BENCH_OUT (from bench/run.sh), ROUNDS (3).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
measure="$BUILD/bench-bin/run_bench_measure"
rounds=${ROUNDS:-3}
work="$BENCH_OUT/stackdepth"
mkdir -p "$work"

# best "SECONDS KIB"... : the shortest time and the largest peak.
best() {
    echo "$@" | awk '{
        t = $1; peak = $2
        for (i = 3; i < NF; i += 2) { if ($i < t) t = $i; if ($(i + 1) > peak) peak = $(i + 1) }
        print t, peak
    }'
}

echo "stackdepth, generated images (a call tree), best of $rounds; load $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores:"
for count in 25000 50000 100000 200000; do
    image="$work/bench_$count.elf"
    [ -f "$image" ] || sh "$here/make_image.sh" "$count" "$image"
    code=$(mipsel-linux-gnu-size -A "$image" | awk '$1 == ".text" { print $2 }')
    plain=""
    json=""
    round=0
    while [ "$round" -lt "$rounds" ]; do
        plain=$(best $plain "$("$measure" "$BIN/stackdepth" --max-stack 100000 "$image")")
        json=$(best $json "$("$measure" "$BIN/stackdepth" --max-stack 100000 --json "$work/bench.json" "$image")")
        round=$((round + 1))
    done
    echo "$count $code $plain $json" | awk '{
        kib = $2 / 1024
        printf "  %6d functions (%5.0f KiB code): %6.3f s, peak %6.1f MB (%5.1f us/KiB); with --json %6.3f s, peak %6.1f MB\n",
               $1, kib, $3, $4 * 1.024 / 1000, $3 * 1e6 / kib, $5, $6 * 1.024 / 1000
    }'
done
rm -f "$work/bench.json"

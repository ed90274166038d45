#!/bin/sh
# footprint end to end: "-csv" on generated images of 100,000 and 1,000,000 symbols, next
# to the two readelf listings it reads, measured side by side (best of 3, alternating).
# Goal: footprint within 1.5 times the two listings, peak memory under 400 bytes per symbol.
# The images are built once with bench/image/make_image.sh (about 15 s for a million).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
measure="$BUILD/bench-bin/run_bench_measure"
readelf=${READELF:-readelf}
work="$BENCH_OUT/footprint"
mkdir -p "$work"

# keep_best "SECONDS KIB" "SECONDS KIB"... : the shortest time and the largest peak.
keep_best() {
    echo "$@" | awk '{
        best = $1; peak = $2
        for (i = 3; i < NF; i += 2) { if ($i < best) best = $i; if ($(i + 1) > peak) peak = $(i + 1) }
        print best, peak
    }'
}

for count in 100000 1000000; do
    image="$BENCH_OUT/image/bench_$count.elf"
    if [ ! -f "$image" ]; then
        echo "footprint: building a $count-symbol image ..."
        sh "$here/../image/make_image.sh" "$count" "$image"
    fi
    mapping="$work/bench_$count.output_mapping"
    if [ ! -f "$mapping" ] || [ "$image" -nt "$mapping" ]; then
        sh "$here/../../tools/output_mapping/output_mapping.sh" "$readelf" "$image" "$mapping"
    fi
    empty="$work/empty.output_mapping"
    echo "# no placement line" > "$empty"
    sections=""
    symbols=""
    run=""
    bare=""
    for round in 1 2 3; do
        sections=$(keep_best $sections "$("$measure" "$readelf" "$image" -S -W)")
        symbols=$(keep_best $symbols "$("$measure" "$readelf" "$image" -s -W)")
        run=$(keep_best $run "$("$measure" "$BIN/footprint" "$here/../image/footprint.cfg" \
            "$readelf" "$image" "$mapping" -csv "$work/bench_$count.csv")")
        bare=$(keep_best $bare "$("$measure" "$BIN/footprint" "$here/../image/footprint.cfg" \
            "$readelf" "$image" "$empty" -csv "$work/bench_${count}_bare.csv")")
    done
    echo "$count $sections $symbols $run $(wc -l < "$mapping") $bare" | awk '{
        listings = $2 + $4
        printf "footprint -csv, %d symbols: readelf -S -W %.3f s + -s -W %.3f s = %.3f s\n", $1, $2, $4, listings
        printf "  with the output mapping (%d lines): %.3f s, ratio %.2f (goal 1.5); peak %.1f MiB = %d bytes per symbol (goal 400)\n",
               $8, $6, $6 / listings, $7 / 1024, $7 * 1024 / $1
        printf "  with an empty output mapping:       %.3f s, ratio %.2f; peak %.1f MiB = %d bytes per symbol\n",
               $9, $9 / listings, $10 / 1024, $10 * 1024 / $1
    }'
done

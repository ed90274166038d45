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

# best_measure N command... : the shortest time of N runs and the largest peak (KiB).
best_measure() {
    n=$1
    shift
    best=""
    peak=0
    i=0
    while [ "$i" -lt "$n" ]; do
        result=$("$measure" "$@")
        t=${result% *}
        kib=${result#* }
        if [ -z "$best" ] || [ "$(echo "$t $best" | awk '{ print ($1 < $2) }')" = 1 ]; then
            best=$t
        fi
        [ "$kib" -gt "$peak" ] && peak=$kib
        i=$((i + 1))
    done
    echo "$best $peak"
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
    sections=""
    symbols=""
    run=""
    for round in 1 2 3; do
        s=$(best_measure 1 "$readelf" "$image" -S -W)
        y=$(best_measure 1 "$readelf" "$image" -s -W)
        f=$(best_measure 1 "$BIN/footprint" "$here/../image/footprint.cfg" "$readelf" "$image" \
            "$mapping" -csv "$work/bench_$count.csv")
        sections=$(echo "$s $sections" | awk '{ if (NF < 4 || $1 < $3) print $1, $2; else print $3, $4 }')
        symbols=$(echo "$y $symbols" | awk '{ if (NF < 4 || $1 < $3) print $1, $2; else print $3, $4 }')
        run=$(echo "$f $run" | awk '{ if (NF < 4 || $1 < $3) print $1, $2; else print $3, ($2 > $4 ? $2 : $4) }')
    done
    echo "$count $sections $symbols $run $(wc -l < "$mapping")" | awk '{
        listings = $2 + $4
        ratio = ($6 / listings)
        printf "footprint -csv, %d symbols (output mapping of %d lines): %.3f s; readelf -S -W %.3f s + -s -W %.3f s = %.3f s; ratio %.2f (goal 1.5); peak %.1f MiB = %d bytes per symbol (goal 400)\n",
               $1, $8, $6, $2, $4, listings, ratio, $7 / 1024, $7 * 1024 / $1
    }'
done

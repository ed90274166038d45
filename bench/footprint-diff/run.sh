#!/bin/sh
# footprint-diff on two real footprint -json reports of generated images: OLD of COUNT
# symbols, NEW of 1% more (so a hundredth of the symbols are added, the rest compared
# equal), at 100,000 and 1,000,000 symbols; best of 3, wall time and peak memory, with
# the goals. With FOOTPRINT_DIFF_BEFORE set to another build of footprint-diff, that one
# runs in turn with this build's, side by side, for a before and after.
# Environment: BIN, BUILD, BENCH_OUT (from bench/run.sh), READELF, ROUNDS (3).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
measure="$BUILD/bench-bin/run_bench_measure"
readelf=${READELF:-readelf}
rounds=${ROUNDS:-3}
work="$BENCH_OUT/footprint-diff"
mkdir -p "$work"
. "$here/../image/image.sh"
cfg="$here/../image/footprint.cfg"

# report COUNT : the path of the JSON report of the COUNT-symbol image, made on first use.
report() {
    image=$(bench_image "$1")
    mapping="$work/bench_$1.output_mapping"
    json="$work/bench_$1.json"
    if [ ! -f "$json" ] || [ "$image" -nt "$json" ]; then
        sh "$here/../../tools/output_mapping/output_mapping.sh" "$readelf" "$image" "$mapping"
        "$BIN/footprint" "$cfg" "$readelf" "$image" "$mapping" -json "$json" > /dev/null
        rm -f "$mapping"
    fi
    echo "$json"
}

# best "SECONDS KIB"... : the shortest time and the largest peak.
best() {
    echo "$@" | awk '{
        t = $1; peak = $2
        for (i = 3; i < NF; i += 2) { if ($i < t) t = $i; if ($(i + 1) > peak) peak = $(i + 1) }
        print t, peak
    }'
}

# A comparison that ends with status 2 (a budget) or 1 (an error) is not a figure.
diff_run() {
    program=$1
    shift
    out=$("$measure" "$program" "$@")
    "$program" "$@" > /dev/null || {
        echo "footprint-diff bench: $program $* failed" >&2
        exit 1
    }
    echo "$out"
}

echo "footprint-diff, two reports of generated images (NEW has 1% more symbols), best of $rounds; load $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores:"
for count in 100000 1000000; do
    old=$(report "$count")
    new=$(report $((count + count / 100)))
    after=""
    before=""
    round=0
    while [ "$round" -lt "$rounds" ]; do
        after=$(best $after "$(diff_run "$BIN/footprint-diff" "$old" "$new")")
        if [ -n "${FOOTPRINT_DIFF_BEFORE:-}" ]; then
            before=$(best $before "$(diff_run "$FOOTPRINT_DIFF_BEFORE" "$old" "$new")")
        fi
        round=$((round + 1))
    done
    goal=0.2
    [ "$count" = 1000000 ] && goal=2
    mib=$(($(wc -c < "$old") / 1000000))
    if [ -n "$before" ]; then
        echo "$count $mib $before" | awk '{
            printf "  %7d symbols (%d MB report), before: %6.3f s, peak %6.1f MB\n", $1, $2, $3, $4 * 1.024 / 1000
        }'
    fi
    echo "$count $mib $goal $after" | awk '{
        mb = $5 * 1.024 / 1000
        ok = ($4 <= $3) && ($1 < 1000000 || mb <= 400)
        goals = ($1 == 1000000) ? sprintf("goal <= %.1f s and <= 400 MB", $3) : sprintf("goal <= %.1f s", $3)
        printf "  %7d symbols (%d MB report): %6.3f s, peak %6.1f MB  (%s) %s\n", $1, $2, $4, mb,
               goals, (ok ? "met" : "NOT met")
    }'
done

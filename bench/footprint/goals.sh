#!/bin/sh
# The speed goals of footprint and placeplan against the readelf listings they read, measured
# side by side in one run: every round runs each command once, in turn, and each figure keeps
# the best of the rounds (the machine may be shared). Run on all cores and again with
# `taskset -c 0,1` (two cores). Peak memory is the largest resident size of the runs.
# Environment: BIN (the programs), BENCH_OUT (images and outputs), READELF, ROUNDS (3).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
measure="$BUILD/bench-bin/run_bench_measure"
readelf=${READELF:-readelf}
rounds=${ROUNDS:-3}
work="$BENCH_OUT/footprint"
mkdir -p "$work"
. "$here/../image/image.sh"
cfg="$here/../image/footprint.cfg"

# best NAME "SECONDS KIB" : keeps the shortest time and the largest peak under NAME.
best() {
    eval "old=\${t_$1:-}"
    set -- "$1" $2
    if [ -z "$old" ] || [ "$(echo "$2 $old" | awk '{ print ($1 < $2) }')" = 1 ]; then
        eval "t_$1=$2"
    fi
    eval "old=\${m_$1:-0}"
    if [ "$3" -gt "$old" ]; then
        eval "m_$1=$3"
    fi
}

# run NAME CORES COMMAND... : one measured run; CORES is "all" or a taskset list.
run() {
    name=$1
    cores=$2
    shift 2
    if [ "$cores" = all ]; then
        best "$name" "$("$measure" "$@")"
    else
        best "$name" "$("$measure" taskset -c "$cores" "$@")"
    fi
}

# ratio GOAL TEXT A B : prints TEXT, A / B and the goal (0: none), with "met" or "NOT met".
ratio() {
    echo "$1 $3 $4" | awk -v text="$2" '{
        r = $2 / $3
        if ($1 == 0) printf "  %-58s %6.3f s / %6.3f s = %5.2f\n", text, $2, $3, r
        else printf "  %-58s %6.3f s / %6.3f s = %5.2f  (goal <= %.2f) %s\n", text, $2, $3, r,
                    $1, (r <= $1 ? "met" : "NOT met")
    }'
}

for count in 100000 1000000; do
    image=$(bench_image "$count")
    mapping="$work/bench_$count.output_mapping"
    if [ ! -f "$mapping" ] || [ "$image" -nt "$mapping" ]; then
        sh "$here/../../tools/output_mapping/output_mapping.sh" "$readelf" "$image" "$mapping"
    fi
    for cores in all 0,1; do
        c=$(echo "$cores" | tr -d ,)
        round=0
        while [ "$round" -lt "$rounds" ]; do
            run "S$c" "$cores" "$readelf" "$image" -S -W
            run "s$c" "$cores" "$readelf" "$image" -s -W
            run "csv$c" "$cores" "$BIN/footprint" "$cfg" "$readelf" "$image" "$mapping" \
                -csv "$work/goal_$count.csv"
            if [ "$count" = 1000000 ]; then
                run "map$c" "$cores" "$BIN/footprint" "$cfg" "$readelf" "$image" "$mapping" \
                    -map "$work/goal_$count.map"
                run "range$c" "$cores" "$BIN/footprint" "$cfg" "$readelf" "$image" "$mapping" \
                    -range "$work/goal_$count.h"
                run "Ss$c" "$cores" "$readelf" "$image" -S -s -W
                run "pp$c" "$cores" "$BIN/placeplan" "$here/../image/placeplan.cfg" \
                    "$here/../image/model_data_group.cfg" "$readelf" "$image" \
                    "$work/goal_$count.input_mapping"
            fi
            round=$((round + 1))
        done
    done
    eval "two_all=\$(echo \$t_Sall \$t_sall | awk '{ print \$1 + \$2 }')"
    eval "two_01=\$(echo \$t_S01 \$t_s01 | awk '{ print \$1 + \$2 }')"
    echo "footprint and placeplan against their listings, $count symbols, $(wc -l < "$mapping")-line output mapping, best of $rounds:"
    if [ "$count" = 1000000 ]; then
        ratio 1.2 "footprint -csv / its two listings, all cores" "$t_csvall" "$two_all"
        ratio 1.5 "footprint -csv / its two listings, taskset -c 0,1" "$t_csv01" "$two_01"
        ratio 1.2 "footprint -map / its two listings, all cores" "$t_mapall" "$two_all"
        ratio 0 "footprint -map / its two listings, taskset -c 0,1" "$t_map01" "$two_01"
        ratio 1.2 "footprint -range / its two listings, all cores" "$t_rangeall" "$two_all"
        ratio 0 "footprint -range / its two listings, taskset -c 0,1" "$t_range01" "$two_01"
        ratio 1.1 "placeplan / one readelf -S -s -W, all cores" "$t_ppall" "$t_Ssall"
        ratio 0 "placeplan / one readelf -S -s -W, taskset -c 0,1" "$t_pp01" "$t_Ss01"
        echo "$m_csvall $m_mapall $m_rangeall $count" | awk '{
            peak = $1; if ($2 > peak) peak = $2; if ($3 > peak) peak = $3
            b = peak * 1024 / $4
            printf "  %-58s %6.1f MiB = %d bytes per symbol  (goal <= 200) %s\n",
                   "peak memory of footprint with the output mapping", peak / 1024, b,
                   (b <= 200 ? "met" : "NOT met")
        }'
    else
        ratio 1.5 "footprint -csv / its two listings, all cores" "$t_csvall" "$two_all"
        ratio 0 "footprint -csv / its two listings, taskset -c 0,1" "$t_csv01" "$two_01"
    fi
    unset t_Sall t_sall t_csvall t_S01 t_s01 t_csv01 m_csvall
done

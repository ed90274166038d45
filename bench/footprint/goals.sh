#!/bin/sh
# The speed goals of footprint and placeplan against the readelf listings they read, measured
# side by side in one run: every round runs each command once, in turn, and each figure keeps
# the best of the rounds (the machine may be shared: the load is printed with the figures).
# Run on all cores and again with `taskset -c 0,1` (two cores). Peak memory is the largest
# resident size of the runs. With FOOTPRINT_BEFORE naming another footprint (an earlier build),
# it runs in the same rounds and its figures are printed beside ("before").
# Environment: BIN (the programs), BENCH_OUT (images and outputs), READELF, ROUNDS (3),
# FOOTPRINT_BEFORE.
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

before=${FOOTPRINT_BEFORE:-}

# ratio GOAL TEXT A B [BEFORE] : prints TEXT, A / B and the goal (0: none), with "met" or
# "NOT met", and BEFORE / B when given.
ratio() {
    echo "$1 $3 $4 ${5:-0}" | awk -v text="$2" '{
        r = $2 / $3
        if ($1 == 0) printf "  %-52s %6.3f s / %6.3f s = %5.2f", text, $2, $3, r
        else printf "  %-52s %6.3f s / %6.3f s = %5.2f  (goal <= %.2f) %-7s", text, $2, $3, r,
                    $1, (r <= $1 ? "met" : "NOT met")
        if ($4 > 0) printf "  before %6.3f s = %5.2f", $4, $4 / $3
        printf "\n"
    }'
}

# footprint_runs CORES COUNT IMAGE MAPPING JOB... : one run of each job, by this build and by
# the earlier one.
footprint_runs() {
    cores=$1
    count=$2
    image=$3
    mapping=$4
    shift 4
    for job in "$@"; do
        run "$job$c" "$cores" "$BIN/footprint" "$cfg" "$readelf" "$image" "$mapping" "-$job" \
            "$work/goal_$count.$job"
        if [ -n "$before" ]; then
            run "b$job$c" "$cores" "$before" "$cfg" "$readelf" "$image" "$mapping" "-$job" \
                "$work/before_$count.$job"
        fi
    done
}

# peak NAME... : the largest peak of the runs NAME... (KiB).
peak() {
    p=0
    for n in "$@"; do
        eval "m=\${m_$n:-0}"
        if [ "$m" -gt "$p" ]; then
            p=$m
        fi
    done
    echo "$p"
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
            if [ "$count" = 1000000 ]; then
                footprint_runs "$cores" "$count" "$image" "$mapping" csv map json range
                run "Ss$c" "$cores" "$readelf" "$image" -S -s -W
                run "pp$c" "$cores" "$BIN/placeplan" "$here/../image/placeplan.cfg" \
                    "$here/../image/model_data_group.cfg" "$readelf" "$image" \
                    "$work/goal_$count.input_mapping"
            else
                footprint_runs "$cores" "$count" "$image" "$mapping" csv
            fi
            round=$((round + 1))
        done
    done
    eval "two_all=\$(echo \$t_Sall \$t_sall | awk '{ print \$1 + \$2 }')"
    eval "two_01=\$(echo \$t_S01 \$t_s01 | awk '{ print \$1 + \$2 }')"
    echo "footprint and placeplan against their listings, $count symbols, $(wc -l < "$mapping")-line output mapping, best of $rounds, load $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores:"
    if [ "$count" = 1000000 ]; then
        ratio 1.2 "footprint -csv / its two listings, all cores" "$t_csvall" "$two_all" "${t_bcsvall:-}"
        ratio 1.5 "footprint -csv / its two listings, taskset -c 0,1" "$t_csv01" "$two_01" "${t_bcsv01:-}"
        ratio 1.2 "footprint -map / its two listings, all cores" "$t_mapall" "$two_all" "${t_bmapall:-}"
        ratio 0 "footprint -map / its two listings, taskset -c 0,1" "$t_map01" "$two_01" "${t_bmap01:-}"
        ratio 1.3 "footprint -json / its two listings, all cores" "$t_jsonall" "$two_all" "${t_bjsonall:-}"
        ratio 0 "footprint -json / its two listings, taskset -c 0,1" "$t_json01" "$two_01" "${t_bjson01:-}"
        ratio 1.2 "footprint -range / its two listings, all cores" "$t_rangeall" "$two_all" "${t_brangeall:-}"
        ratio 0 "footprint -range / its two listings, taskset -c 0,1" "$t_range01" "$two_01" "${t_brange01:-}"
        ratio 1.1 "placeplan / one readelf -S -s -W, all cores" "$t_ppall" "$t_Ssall"
        ratio 0 "placeplan / one readelf -S -s -W, taskset -c 0,1" "$t_pp01" "$t_Ss01"
        echo "$(peak csvall mapall jsonall rangeall csv01 map01 json01 range01) $(peak bcsvall bmapall bjsonall brangeall bcsv01 bmap01 bjson01 brange01) $count" | awk '{
            b = $1 * 1024 / $3
            printf "  %-52s %6.1f MiB = %d bytes per symbol  (goal <= 140) %s", "peak memory of footprint with the output mapping", $1 / 1024, b, (b <= 140 ? "met" : "NOT met")
            if ($2 > 0) printf "  before %.1f MiB = %d bytes per symbol", $2 / 1024, $2 * 1024 / $3
            printf "\n"
        }'
    else
        ratio 1.3 "footprint -csv / its two listings, all cores" "$t_csvall" "$two_all" "${t_bcsvall:-}"
        ratio 1.5 "footprint -csv / its two listings, taskset -c 0,1" "$t_csv01" "$two_01" "${t_bcsv01:-}"
    fi
    unset t_Sall t_sall t_csvall t_S01 t_s01 t_csv01 m_csvall t_bcsvall t_bcsv01 m_bcsvall m_csv01 m_bcsv01
done

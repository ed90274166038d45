#!/bin/sh
# Runs every built fuzz target for SECONDS seconds, all at once, from the seed corpora.
# Usage: fuzz/run.sh <build dir> <seconds> [jobs] [target glob]
# Fails when a target reports a crash, a leak, a sanitizer error or a timeout.
set -u
here=$(cd "$(dirname "$0")" && pwd)
bin="$1/fuzz-bin"
seconds=$2
jobs=${3:-$(nproc)}
glob=${4:-fuzz_*}
work="$1/fuzz-work"
mkdir -p "$work"
status=0
running=0
pids=""
for target in "$bin"/$glob; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
    seeds="$here/corpus/$name"
    [ -d "$seeds" ] || seeds=""
    (
        "$target" -max_total_time="$seconds" -timeout=${FUZZ_TIMEOUT:-30} -rss_limit_mb=2048 -max_len=65536 \
            -print_final_stats=1 -artifact_prefix="$work/$name/artifacts/" \
            "$work/$name/corpus" $seeds > "$work/$name/log" 2>&1
        rc=$?
        runs=$(grep -a -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name/log" | grep -o '[0-9]*$')
        if [ "$rc" -eq 0 ]; then
            echo "fuzz: $name: ${runs:-?} executions, nothing found"
        else
            echo "fuzz: $name: FAILED (status $rc), see $work/$name/log"
            tail -40 "$work/$name/log"
        fi
        exit "$rc"
    ) &
    pids="$pids $!"
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        for pid in $pids; do wait "$pid" || status=1; done
        pids=""
        running=0
    fi
done
for pid in $pids; do wait "$pid" || status=1; done
exit $status

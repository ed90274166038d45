#!/bin/sh
# Runs every built fuzz target for SECONDS seconds, all at once, from the seed corpora.
# Usage: fuzz/run.sh <build dir> <seconds> [jobs] [target glob]
# First each target replays the findings kept for it: the crash, leak, timeout and oom
# files of its seed corpus (fuzz/corpus/<target>/) and those of earlier runs in
# <build dir>/fuzz-work/<target>/artifacts/. Fails when a replay or a run reports a crash,
# a leak, a sanitizer error or a timeout, when no target matches, and when a target ran no
# execution at all.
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
found=0

# findings DIR... : the kept findings in the directories, one per line.
findings() {
    for dir in "$@"; do
        [ -d "$dir" ] || continue
        find "$dir" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
            -o -name 'oom-*' \) | sort
    done
}

for target in "$bin"/$glob; do
    [ -x "$target" ] || continue
    found=$((found + 1))
    name=$(basename "$target")
    mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
    seeds="$here/corpus/$name"
    [ -d "$seeds" ] || seeds=""
    (
        replay=$(findings $seeds "$work/$name/artifacts")
        if [ -n "$replay" ]; then
            # Each file run once, without fuzzing: a finding not mended fails at once.
            echo "$replay" | tr '\n' '\0' | xargs -0 "$target" -timeout=${FUZZ_TIMEOUT:-30} \
                -rss_limit_mb=2048 > "$work/$name/replay.log" 2>&1
            rc=$?
            if [ "$rc" -ne 0 ]; then
                echo "fuzz: $name: FAILED replaying an earlier finding (status $rc), see $work/$name/replay.log"
                tail -40 "$work/$name/replay.log"
                exit 1
            fi
            echo "fuzz: $name: $(echo "$replay" | wc -l) earlier findings replayed, none fails"
        fi
        "$target" -max_total_time="$seconds" -timeout=${FUZZ_TIMEOUT:-30} -rss_limit_mb=2048 -max_len=65536 \
            -print_final_stats=1 -artifact_prefix="$work/$name/artifacts/" \
            "$work/$name/corpus" $seeds > "$work/$name/log" 2>&1
        rc=$?
        runs=$(grep -a -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name/log" | grep -o '[0-9]*$')
        if [ "$rc" -ne 0 ]; then
            echo "fuzz: $name: FAILED (status $rc), see $work/$name/log"
            tail -40 "$work/$name/log"
        elif [ -z "$runs" ] || [ "$runs" -eq 0 ]; then
            echo "fuzz: $name: FAILED, no input was executed, see $work/$name/log"
            tail -40 "$work/$name/log"
            rc=1
        else
            echo "fuzz: $name: $runs executions, nothing found"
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
if [ "$found" -eq 0 ]; then
    echo "fuzz: no target built in $bin matches $glob"
    exit 1
fi
exit $status

# Shared timing helpers for the benchmark scripts (sourced, POSIX sh).

# best_of N command... : prints the shortest wall time in seconds of N runs.
best_of() {
    n=$1
    shift
    best=""
    i=0
    while [ "$i" -lt "$n" ]; do
        t0=$(date +%s.%N)
        "$@" > /dev/null
        t1=$(date +%s.%N)
        t=$(echo "$t0 $t1" | awk '{ printf "%.3f", $2 - $1 }')
        if [ -z "$best" ] || [ "$(echo "$t $best" | awk '{ print ($1 < $2) }')" = 1 ]; then
            best=$t
        fi
        i=$((i + 1))
    done
    echo "$best"
}

# rate COUNT SECONDS : COUNT per second, rounded.
rate() {
    echo "$1 $2" | awk '{ if ($2 > 0) printf "%d", $1 / $2; else print "inf" }'
}

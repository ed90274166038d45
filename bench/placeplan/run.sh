#!/bin/sh
# placeplan on the benchmark images of 100,000 and 1,000,000 symbols, side by side with
# one readelf listing of the same image (goal: at most 1.3 times the listing).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work="$BENCH_OUT/placeplan"
mkdir -p "$work"
. "$here/../timing.sh"
. "$here/../image/image.sh"
readelf=${READELF:-readelf}
for count in 100000 1000000; do
    image=$(bench_image "$count")
    listing=$(best_of 5 "$readelf" "$image" -S -s -W)
    run=$(best_of 5 "$BIN/placeplan" "$here/../image/placeplan.cfg" \
        "$here/../image/model_data_group.cfg" "$readelf" "$image" "$work/bench_$count.input_mapping")
    ratio=$(echo "$run $listing" | awk '{ if ($2 > 0) printf "%.2f", $1 / $2; else print "inf" }')
    echo "placeplan: $count symbols in ${run} s; readelf -S -s -W alone ${listing} s;" \
        "ratio $ratio (goal 1.30)"
done

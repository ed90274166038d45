#!/bin/sh
# footprint benchmarks. Model: the flat analysis placing N symbols (a third from the output
# mapping, the rest from the listing) into 50 sections, at growing sizes, on all cores and on
# one thread (it should grow as n log n at most, the peak well under 200 bytes per symbol).
set -eu
model="$BUILD/bench-bin/model_bench"
for n in 125000 250000 500000 1000000; do
    "$model" place "$n"
done
"$model" place 1000000 1
# End to end: footprint and placeplan next to the readelf listings they read, with the goals.
sh "$(cd "$(dirname "$0")" && pwd)/goals.sh"

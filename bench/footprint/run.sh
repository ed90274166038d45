#!/bin/sh
# footprint benchmarks. Model: block grouping of ascending symbols in one memory<symbol> and
# the placement of a symbol set into 50 sections, at growing sizes (goal: well under a second
# at 1,000,000 symbols, growing as n log n, peak under 400 bytes per symbol); the written walk
# that copies a section per offered symbol is shown at small sizes for comparison.
set -eu
model="$BUILD/bench-bin/model_bench"
for n in 125000 250000 500000 1000000; do
    "$model" insert "$n"
done
for n in 125000 250000 500000 1000000; do
    "$model" place "$n"
done
for n in 2000 8000; do
    "$model" walk "$n"
done
# End to end: footprint and placeplan next to the readelf listings they read, with the goals.
sh "$(cd "$(dirname "$0")" && pwd)/goals.sh"

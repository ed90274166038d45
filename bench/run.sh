#!/bin/sh
# Runs every program's benchmark script and prints its figures.
# Usage: bench/run.sh <build dir>
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
export BIN="$build/bin" BUILD="$build" BENCH_OUT="$build/bench"
mkdir -p "$BENCH_OUT"
for script in "$here"/*/run.sh; do
    [ -f "$script" ] || continue
    sh "$script"
done
# footprint's JSON and HTML reports at a million symbols.
sh "$here/footprint/reports.sh"

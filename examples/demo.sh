#!/bin/sh
# Runs the programs on the bundled example project, step by step, as a user's build would.
# Usage: examples/demo.sh <build dir>
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
export BIN="$build/bin" EXAMPLES="$here" OUT="$build/demo"
rm -rf "$OUT"
mkdir -p "$OUT"
for step in "$here"/demo/*.sh; do
    sh "$step"
done

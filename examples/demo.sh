#!/bin/sh
# Runs the build chain on the bundled example project, step by step, as a user's build
# would: examples/demo/NN-*.sh in order.
# Usage: examples/demo.sh <build dir> [bin dir]
#   <build dir>  where the example image was linked (<build dir>/examples/image, the C
#                example in <build dir>/examples/c_app)
#   [bin dir]    where the programs are; default <build dir>/bin
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
BIN=$(cd "${2:-$build/bin}" && pwd)
export BIN EXAMPLES="$here" IMAGE="$build/examples/image" OUT="$build/demo"
export C_APP="$build/examples/c_app"
export READELF="${READELF:-readelf}"
rm -rf "$OUT"
mkdir -p "$OUT"
for step in "$here"/demo/*.sh; do
    sh "$step"
done

#!/bin/sh
# kelvoserver throughput (upload, download, tool output) against a plain loopback TCP copy,
# and 100 concurrent full exchanges. Starts its own server on port 58612 and stops it.
set -eu
work="$BENCH_OUT/kelvoserver"
rm -rf "$work"
mkdir -p "$work/tmp"
(cd "$work" && TMPDIR="$work/tmp" exec "$BIN/kelvoserver" 127.0.0.1 4) &
server=$!
trap 'kill "$server" 2> /dev/null || true; wait "$server" 2> /dev/null || true; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
KELVOSERVER_PID=$server "$BIN/kelvoserver_bench" 58612 "$work"
if ! kill -0 "$server" 2> /dev/null; then
    echo "kelvoserver: the benchmark's own server was not running (port 58612 taken?)" >&2
    exit 1
fi

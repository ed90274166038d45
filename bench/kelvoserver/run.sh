#!/bin/sh
# kelvoserver throughput (upload, download, tool output of 1 GiB each, or
# KELVOSERVER_BENCH_MIB) against a plain loopback TCP copy, each with its goal, the tool
# output also against the stand-in tool piped through a plain copier to a loopback socket,
# and 100 concurrent full exchanges. Starts its own server on port 58612 and stops it; the port's
# lock is the one the server's tests take, so that neither disturbs the other.
set -eu
work="$BENCH_OUT/kelvoserver"
rm -rf "$work"
mkdir -p "$work/tmp"
exec 9> "${TMPDIR:-/tmp}/kelvoserver-test-ports.lock"
flock -w 600 9 || { echo "kelvoserver: port 58612 stays locked" >&2; exit 1; }
(cd "$work" && TMPDIR="$work/tmp" exec "$BIN/kelvoserver" 127.0.0.1 4) &
server=$!
trap 'kill "$server" 2> /dev/null || true; wait "$server" 2> /dev/null || true; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
echo "kelvoserver: machine load $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
KELVOSERVER_PID=$server "$BIN/kelvoserver_bench" 58612 "$work" "${KELVOSERVER_BENCH_MIB:-1024}" \
    "$BIN/kelvo"
if ! kill -0 "$server" 2> /dev/null; then
    echo "kelvoserver: the benchmark's own server was not running (port 58612 taken?)" >&2
    exit 1
fi

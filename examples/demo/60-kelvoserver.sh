# kelvoserver on loopback with the stand-in batch tool: one batch run through the client.
set -eu
echo "== kelvoserver: one batch run on this machine through kelvo_client"
if [ ! -x "$BIN/kelvo" ] || [ ! -x "$BIN/kelvo_client" ]; then
    echo "-- no batch tool stand-in and client beside kelvoserver; step skipped"
    echo
    exit 0
fi
work="$OUT/kelvoserver"
mkdir -p "$work/tmp" "$work/results"
printf 'MACHINE demo\nOPERATIONS check\nEND\n' > "$work/demo.mch"
printf 'echo proving demo.mch\ncat demo.mch\nwrite report.txt 3 proof obligations, 3 proved\n' \
    > "$work/script.txt"

(cd "$work" && TMPDIR="$work/tmp" exec "$BIN/kelvoserver" 127.0.0.1 1) &
server=$!
trap 'kill "$server" 2> /dev/null || true; wait "$server" 2> /dev/null || true' EXIT
trap 'exit 1' INT TERM

tries=0
until "$BIN/kelvo_client" -P 2> /dev/null; do
    tries=$((tries + 1))
    if ! kill -0 "$server" 2> /dev/null || [ "$tries" -ge 100 ]; then
        echo "-- kelvoserver did not start (is port 58612 in use?); step skipped"
        exit 0
    fi
    sleep 0.1
done
if ! kill -0 "$server" 2> /dev/null; then
    echo "-- another program answers on port 58612; step skipped"
    exit 0
fi

echo "-- output of the batch run:"
"$BIN/kelvo_client" -u "$work/demo.mch" -g report.txt -o "$work/results" "$work/script.txt"
echo "-- fetched $work/results/report.txt:"
cat "$work/results/report.txt"
echo

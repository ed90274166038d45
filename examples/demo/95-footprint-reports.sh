# footprint's reports for CI and for people: the JSON report and the HTML memory map of the
# example image, then a comparison with a second build whose calibration table a build
# option enlarged (examples/CMakeLists.txt), once within its budgets and once over one.
set -eu
mapping="$OUT/app.output_mapping"
[ -f "$mapping" ] || mapping="$IMAGE/app.output_mapping"
footprint() {
    "$BIN/footprint" "$EXAMPLES/image/footprint.cfg" "$READELF" "$@"
}
echo "== footprint: JSON report and HTML memory map"
footprint "$IMAGE/app.elf" "$mapping" -json "$OUT/app.json"
footprint "$IMAGE/app.elf" "$mapping" -html "$OUT/app.html"
browser=${CHROMIUM:-$(command -v chromium || true)}
if [ -n "$browser" ]; then
    profile=$(mktemp -d)
    sandbox=""
    [ "$(id -u)" -ne 0 ] || sandbox="--no-sandbox"
    "$browser" --headless --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --disable-dev-shm-usage \
        --user-data-dir="$profile" $sandbox --hide-scrollbars --window-size=1200,1400 \
        --screenshot="$OUT/app.png" "file://$OUT/app.html" > /dev/null 2>&1 || true
    rm -rf "$profile"
    [ -f "$OUT/app.png" ] && echo "   screenshot of the page: $OUT/app.png"
fi
echo
echo "== footprint-diff: app.elf against a build with -DCALIBRATION_POINTS=32000"
footprint "$IMAGE/app_large.elf" "$IMAGE/app_large.output_mapping" -json "$OUT/app_large.json" \
    > /dev/null
"$BIN/footprint-diff" --top 5 --max-use FLASH=90% --max-growth RAM=0 \
    "$OUT/app.json" "$OUT/app_large.json"
echo "   (status $?: within budget)"
echo
echo "== footprint-diff: the same with a flash growth budget of 4 KiB, as Markdown too"
status=0
"$BIN/footprint-diff" --top 5 --max-growth FLASH=4096 --markdown "$OUT/size-change.md" \
    "$OUT/app.json" "$OUT/app_large.json" > "$OUT/size-change.txt" || status=$?
sed -n '2,/^$/p' "$OUT/size-change.txt"
echo "   (status $status: a budget exceeded; Markdown in $OUT/size-change.md)"
echo
echo "-- HTML memory map: $OUT/app.html"

#!/bin/sh
# footprint's reports at 1,000,000 symbols: -json and -html next to the two readelf listings
# and to -csv, on the same generated image with its output mapping (best of 3, alternating),
# and the size of the HTML page, which lists only the largest symbols of each section.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
measure="$BUILD/bench-bin/run_bench_measure"
readelf=${READELF:-readelf}
work="$BENCH_OUT/footprint"
mkdir -p "$work"
count=${FOOTPRINT_REPORT_SYMBOLS:-1000000}
image="$BENCH_OUT/image/bench_$count.elf"
if [ ! -f "$image" ]; then
    echo "footprint reports: building a $count-symbol image ..."
    sh "$here/../image/make_image.sh" "$count" "$image"
fi
mapping="$work/bench_$count.output_mapping"
if [ ! -f "$mapping" ] || [ "$image" -nt "$mapping" ]; then
    sh "$here/../../tools/output_mapping/output_mapping.sh" "$readelf" "$image" "$mapping"
fi

# best "SECONDS KIB"... : the shortest time and the largest peak.
best() {
    echo "$@" | awk '{
        t = $1; peak = $2
        for (i = 3; i < NF; i += 2) { if ($i < t) t = $i; if ($(i + 1) > peak) peak = $(i + 1) }
        print t, peak
    }'
}
run() {
    "$measure" "$BIN/footprint" "$here/../image/footprint.cfg" "$readelf" "$image" "$mapping" "$@"
}
sections=""
symbols=""
csv=""
json=""
html=""
for round in 1 2 3; do
    sections=$(best $sections "$("$measure" "$readelf" "$image" -S -W)")
    symbols=$(best $symbols "$("$measure" "$readelf" "$image" -s -W)")
    csv=$(best $csv "$(run -csv "$work/reports_$count.csv")")
    json=$(best $json "$(run -json "$work/reports_$count.json")")
    html=$(best $html "$(run -html "$work/reports_$count.html")")
done
echo "$count $sections $symbols $csv $json $html \
$(wc -c < "$work/reports_$count.json") $(wc -c < "$work/reports_$count.html")" | awk '{
    listings = $2 + $4
    printf "footprint reports, %d symbols: readelf -S -W %.3f s + -s -W %.3f s = %.3f s\n", $1, $2, $4, listings
    printf "  -csv   %.3f s, ratio %.2f to the listings; peak %.1f MiB\n", $6, $6 / listings, $7 / 1024
    printf "  -json  %.3f s, ratio %.2f to the listings; peak %.1f MiB; %.1f MiB written\n", $8, $8 / listings, $9 / 1024, $12 / 1048576
    printf "  -html  %.3f s, ratio %.2f to the listings; peak %.1f MiB; page of %.1f KiB\n", $10, $10 / listings, $11 / 1024, $13 / 1024
}'
# page_figures PAGE LABEL : the page's size and the time from the start of the navigation to
# the first frame drawn after its script ran, in headless Chromium, best of 3.
page_figures() {
    /usr/bin/python3 - "$1" "$2" "$here/../../tests/support" <<'PY'
import os
import sys
sys.path.insert(0, sys.argv[3])
from headless_page import Page
best = None
with Page() as page:
    for _ in range(3):
        page.open(sys.argv[1])
        ms = page.evaluate("new Promise(done => requestAnimationFrame(() => "
                           "requestAnimationFrame(() => done(performance.now()))))")
        best = ms if best is None else min(best, ms)
    rows = page.evaluate("JSON.parse(document.getElementById('footprint-data').textContent)"
                         ".page_symbols.length")
    problems = page.problems()
size = os.path.getsize(sys.argv[1])
print(f"  -html page, {sys.argv[2]}: {rows} symbol rows, {size / 1e6:.1f} MB, loaded and drawn "
      f"in {best:.0f} ms{'; ' + problems[0] if problems else ''}")
PY
}
if command -v "${CHROMIUM:-chromium}" > /dev/null 2>&1; then
    page_figures "$work/reports_$count.html" "$count symbols (the largest of each section)"
    # At 100,000 symbols, the most it carries whole (an image of 99,900 generated symbols and
    # its few dozen fixed ones): goals <= 10 MB and <= 1 s.
    page_count=99900
    page_image="$BENCH_OUT/image/bench_$page_count.elf"
    [ -f "$page_image" ] || sh "$here/../image/make_image.sh" "$page_count" "$page_image"
    page_mapping="$work/bench_$page_count.output_mapping"
    [ -f "$page_mapping" ] && [ "$page_mapping" -nt "$page_image" ] ||
        sh "$here/../../tools/output_mapping/output_mapping.sh" "$readelf" "$page_image" "$page_mapping"
    page="$work/page_$page_count.html"
    "$BIN/footprint" "$here/../image/footprint.cfg" "$readelf" "$page_image" "$page_mapping" \
        -html "$page" > /dev/null
    page_figures "$page" "every symbol (goals <= 10 MB, <= 1000 ms)"
fi

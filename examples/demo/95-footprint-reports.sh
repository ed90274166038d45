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
# The page of the build with debug information, which also knows the source files.
debug="$IMAGE/app_debug.elf"
[ -f "$debug" ] || debug="$IMAGE/app.elf"
debug_mapping="${debug%.elf}.output_mapping"
footprint "$debug" "$debug_mapping" -json "$OUT/app_debug.json" > /dev/null
footprint "$debug" "$debug_mapping" -html "$OUT/app.html"
# Where the bytes go, and the replicas side by side, from the JSON reports.
python3 - "$OUT/app.json" "$OUT/app_debug.json" <<'PY'
import json
import os
import sys
report = json.load(open(sys.argv[1], encoding="ascii"))
debug = json.load(open(sys.argv[2], encoding="ascii"))
def share(value):
    return f"{value:6.2f}%" if value is not None else f"{'-':>7}"
def groups(title, rows):
    # The largest rows, then the bytes no symbol covers: per memory the rows add up to its use.
    print(f"-- {title}")
    print(f"   {'':30} {'flash':>8} {'share':>7} {'RAM':>6} {'share':>7} {'other':>6} "
          f"{'symbols':>7}")
    for g in rows[:-1][:7] + rows[-1:]:
        print(f"   {g['name'][:30]:30} {g['flash_bytes']:8,} {share(g['flash_percent_of_used'])} "
              f"{g['ram_bytes']:6,} {share(g['ram_percent_of_used'])} {g['other_bytes']:6,} "
              f"{g['symbol_count']:7}")
groups("bytes by component (the part of a name before its first __); shares of the "
       "memory's used bytes", report["components"])
if debug["source_files"]:
    groups("bytes by source file (debug build)",
           [dict(g, name=os.path.basename(g["name"])) for g in debug["source_files"]])
print("-- replica 1 and replica 2 side by side")
print(f"   {'pair':9} {'replica 1':13} {'size':>5} {'used':>5} {'sym':>4}   "
      f"{'replica 2':13} {'size':>5} {'used':>5} {'sym':>4}   differs")
for p in report["replica_pairs"]:
    sides = []
    for side in (p["replica_1"], p["replica_2"]):
        sides.append(f"{side['section']:13} {side['size']:5} {side['used']:5} "
                     f"{side['symbol_count']:4}" if side else f"{'(none)':13} {'':5} {'':5} {'':4}")
    differs = ", ".join(p["differences"]) if p["differs"] else "no"
    print(f"   {p['name']:9} {sides[0]}   {sides[1]}   {differs}")
PY
rm -f "$OUT/app.png"
sh "$EXAMPLES/page_screenshot.sh" "$OUT/app.html" "$OUT/app.png" 1100,760
if [ -f "$OUT/app.png" ]; then
    echo "   screenshot of the maps (the used span below each, small sections too): $OUT/app.png"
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

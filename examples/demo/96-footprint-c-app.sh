# footprint on the C example (examples/c_app, five C files compiled with -g and linked with a
# map file): the usage summary, the region table and the bytes by source file beside the
# linker's map file, then its page and a screenshot of it.
set -eu
capp="$IMAGE/../c_app"
if [ ! -f "$capp/c_app.elf" ]; then
    echo "== footprint: the C example is not built ($capp)"
    exit 0
fi
footprint() {
    "$BIN/footprint" "$EXAMPLES/image/footprint.cfg" "$READELF" "$capp/c_app.elf" \
        "$capp/c_app.output_mapping" "$@"
}
echo "== footprint: the C example (examples/c_app)"
footprint -csv "$OUT/c_app.csv"
footprint -json "$OUT/c_app.json" > /dev/null
footprint -html "$OUT/c_app.html"
python3 - "$OUT/c_app.json" "$capp/c_app.map" <<'PY'
import json
import os
import sys
report = json.load(open(sys.argv[1], encoding="ascii"))
print("-- regions (as ld --print-memory-usage counts them)")
print(f"   {'Region':10} {'Used':>8} {'Size':>9} {'%Used':>7} {'Free':>9}")
for m in report["memories"]:
    if m["length"]:
        print(f"   {m['name']:10} {m['used']:8,} {m['length']:9,} "
              f"{m['used_percent_of_length']:6.2f}% {m['free']:9,}")
# The linker's map file: each object's input sections, by memory region.
regions, per_object, part, pending = [], {}, None, None
for line in open(sys.argv[2], encoding="utf-8", errors="replace"):
    line = line.rstrip("\n")
    if line in ("Memory Configuration", "Linker script and memory map"):
        part = line
        continue
    words = line.split()
    if part == "Memory Configuration" and len(words) >= 3 and words[1].startswith("0x"):
        regions.append((words[0], int(words[1], 16), int(words[2], 16)))
    if part != "Linker script and memory map" or not line.startswith(" ") or not words:
        pending = None
        continue
    if line[1] != " " and len(words) == 1 and not words[0].startswith("*("):
        pending = words[0]
        continue
    figures = words[1:] if line[1] != " " else words
    if (line[1] == " " and pending is None) or len(figures) < 3 or \
            not figures[0].startswith("0x") or not figures[1].startswith("0x"):
        pending = None
        continue
    pending = None
    address, size, obj = int(figures[0], 16), int(figures[1], 16), figures[2]
    for name, origin, length in regions:
        if origin <= address < origin + length and size:
            key = os.path.splitext(os.path.basename(obj))[0]
            per_object.setdefault(key, {}).setdefault(name, 0)
            per_object[key][name] += size
print("-- bytes by source file (footprint) beside each object's input sections (linker map)")
print(f"   {'':28} {'flash':>6} {'RAM':>6} {'share of flash':>15}   {'map: FLASH':>10} {'RAM':>6}")
for g in report["source_files"]:
    stem = os.path.splitext(os.path.basename(g["name"]))[0]
    share = g["flash_percent_of_used"]
    mapped = per_object.get(stem, {}) if not g["name"].startswith("(") else {}
    print(f"   {os.path.basename(g['name'])[:28]:28} {g['flash_bytes']:6,} {g['ram_bytes']:6,} "
          f"{share if share is not None else 0:14.2f}%   {mapped.get('FLASH', 0):10,} "
          f"{mapped.get('RAM', 0):6,}")
print("   (the map counts whole input sections: string literals and padding, which no symbol")
print("   covers, are the row \"(not covered by a symbol)\" of footprint)")
PY
rm -f "$OUT/c_app.png"
sh "$EXAMPLES/page_screenshot.sh" "$OUT/c_app.html" "$OUT/c_app.png" 1100,900
if [ -f "$OUT/c_app.png" ]; then
    echo "   screenshot of its page (the region table first): $OUT/c_app.png"
fi
echo "-- HTML memory map of the C example: $OUT/c_app.html"

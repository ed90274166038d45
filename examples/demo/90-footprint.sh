# footprint on the example image with the output mapping of the chain: the memory range
# header and the map file, then the usage summary with the CSV report, and the list of
# the files it wrote.
set -eu
mapping="$OUT/app.output_mapping"
[ -f "$mapping" ] || mapping="$IMAGE/app.output_mapping"
footprint() {
    "$BIN/footprint" "$EXAMPLES/image/footprint.cfg" "$READELF" "$IMAGE/app.elf" "$mapping" "$@"
}
echo "== footprint: memory ranges and map of examples/image (app.elf)"
footprint -range "$OUT/memory_info_addr.h" > /dev/null
footprint -map "$OUT/app.map" > /dev/null
echo "-- $OUT/memory_info_addr.h:"
cat "$OUT/memory_info_addr.h"
echo
echo "== footprint: estimated memory usage"
footprint -csv "$OUT/app_footprint.csv"
echo "-- written by footprint:"
echo "   range header  $OUT/memory_info_addr.h"
echo "   map file      $OUT/app.map ($(wc -l < "$OUT/app.map") lines)"
echo "   CSV report    $OUT/app_footprint.csv ($(wc -l < "$OUT/app_footprint.csv") lines)"

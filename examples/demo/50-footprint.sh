# footprint on the example application (examples/image/, linked by the build) with the real
# readelf: the usage summary with the CSV report, then the memory range header and the map.
set -eu
image="$BIN/../examples/image"
readelf=${READELF:-readelf}
footprint() {
    "$BIN/footprint" "$EXAMPLES/image/footprint.cfg" "$readelf" "$image/app.elf" \
        "$image/app.output_mapping" "$@"
}
echo "== footprint: estimated memory usage of examples/image (app.elf)"
footprint -csv "$OUT/app_footprint.csv"
footprint -range "$OUT/memory_info_addr.h"
footprint -map "$OUT/app.map"
echo "-- $OUT/memory_info_addr.h:"
cat "$OUT/memory_info_addr.h"
echo
echo "-- written by footprint:"
echo "   CSV report    $OUT/app_footprint.csv ($(wc -l < "$OUT/app_footprint.csv") lines)"
echo "   range header  $OUT/memory_info_addr.h"
echo "   map file      $OUT/app.map ($(wc -l < "$OUT/app.map") lines)"
echo

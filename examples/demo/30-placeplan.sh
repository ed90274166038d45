# placeplan on the example image (first link) with the example configuration and the
# model data group file that pragmascan wrote from the example B project.
set -eu
image="$IMAGE/app.elf"
groups="$OUT/model_data_group.cfg"
if [ ! -f "$groups" ]; then
    (cd "$EXAMPLES/bproject" && "$BIN/pragmascan" speed_monitor.db "$groups" > /dev/null)
fi
echo "== placeplan: input mapping of the example image from examples/image/placeplan.cfg"
"$BIN/placeplan" "$EXAMPLES/image/placeplan.cfg" "$groups" "$READELF" "$image" \
    "$OUT/app.input_mapping"
echo "-- $OUT/app.input_mapping:"
cat "$OUT/app.input_mapping"
echo

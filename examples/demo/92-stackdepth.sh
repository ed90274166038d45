# stackdepth: the worst-case stack of each entry point of the example image and of the C
# example, from their code, with the size of their .stack section as the budget; the
# figures also as JSON, and footprint's memory map page with the stack beside it.
set -eu
echo "== stackdepth: the worst-case stack of examples/image (app.elf) against .stack"
"$BIN/stackdepth" --max-stack=stack --json "$OUT/app.stack.json" "$IMAGE/app.elf"
if [ -f "$C_APP/c_app.elf" ]; then
    echo
    echo "== stackdepth: the C example (examples/c_app, c_app.elf)"
    "$BIN/stackdepth" --max-stack=stack --json "$OUT/c_app.stack.json" "$C_APP/c_app.elf"
    echo
    echo "== footprint-diff: the stack of the C example against the assembly one, at most 64 bytes more"
    "$BIN/footprint-diff" --max-stack-growth 64 "$OUT/app.stack.json" "$OUT/c_app.stack.json"
fi
echo
mapping="$OUT/app.output_mapping"
[ -f "$mapping" ] || mapping="$IMAGE/app.output_mapping"
"$BIN/footprint" "$EXAMPLES/image/footprint.cfg" "$READELF" "$IMAGE/app.elf" "$mapping" \
    -html "$OUT/app_stack.html" --stack "$OUT/app.stack.json"
echo "-- written: $OUT/app.stack.json, $OUT/c_app.stack.json (stackdepth), $OUT/app_stack.html (footprint)"

# stackdepth: the worst-case stack of each entry point of the example image and of the C
# example, from their code, with the size of their .stack section as the budget; the
# figures also as JSON.
set -eu
echo "== stackdepth: the worst-case stack of examples/image (app.elf) against .stack"
"$BIN/stackdepth" --max-stack=stack --json "$OUT/app.stack.json" "$IMAGE/app.elf"
if [ -f "$C_APP/c_app.elf" ]; then
    echo
    echo "== stackdepth: the C example (examples/c_app, c_app.elf)"
    "$BIN/stackdepth" --max-stack=stack --json "$OUT/c_app.stack.json" "$C_APP/c_app.elf"
fi
echo "-- written by stackdepth: $OUT/app.stack.json, $OUT/c_app.stack.json"

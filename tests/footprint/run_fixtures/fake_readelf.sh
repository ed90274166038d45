#!/bin/sh
# Stand-in for readelf that prints crafted listings instead of reading an image.
# FAKE_READELF_DIR holds "sections" (printed for -S) and "symbols" (printed for -s).
# Each call appends its arguments, one per line, to FAKE_READELF_DIR/arguments.
dir=${FAKE_READELF_DIR:?FAKE_READELF_DIR is not set}
for word in "$@"; do
    printf '%s\n' "$word"
done >> "$dir/arguments"
case "$2" in
    -S) cat "$dir/sections" ;;
    -s) cat "$dir/symbols" ;;
esac

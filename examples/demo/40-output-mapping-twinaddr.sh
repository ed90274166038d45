# The compiler's report of where everything went (our stand-in writes it from the image),
# then twinaddr's header of the replica-1 addresses of the functions C code calls.
set -eu
mapping="$OUT/app.output_mapping"
sh "$EXAMPLES/../tools/output_mapping/output_mapping.sh" "$READELF" "$IMAGE/app.elf" "$mapping"
# Placement lines begin with "="; the file's first line is a comment.
echo "== output mapping: $mapping ($(grep -c '^=' "$mapping") placement lines), for example:"
head -n 5 "$mapping" | sed 's/^/   /'
echo
echo "== twinaddr: replica-1 link header from the output mapping"
"$BIN/twinaddr" "$mapping" "$OUT/link_to_replica1_addr.h"
echo "-- $OUT/link_to_replica1_addr.h:"
cat "$OUT/link_to_replica1_addr.h"
echo

# bytetally on an assembly file of the example; twinaddr on an example output mapping.
set -eu
echo "== bytetally: estimated size of examples/asm/speed_monitor.s"
"$BIN/bytetally" "$EXAMPLES/asm/speed_monitor.s"
echo
echo "== twinaddr: replica-1 link header from examples/mapping/app.output_mapping"
"$BIN/twinaddr" "$EXAMPLES/mapping/app.output_mapping" "$OUT/link_to_replica1_addr.h"
echo "-- $OUT/link_to_replica1_addr.h:"
cat "$OUT/link_to_replica1_addr.h"
echo

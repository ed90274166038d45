# pragmascan on the example B project, then valuehdr on the model data group file it wrote.
set -eu
echo "== pragmascan: model data group file of examples/bproject/speed_monitor.db"
# The component paths of the project database are relative to the project directory.
(cd "$EXAMPLES/bproject" && "$BIN/pragmascan" speed_monitor.db "$OUT/model_data_group.cfg")
echo "-- $OUT/model_data_group.cfg:"
cat "$OUT/model_data_group.cfg"
echo
echo
echo "== valuehdr: constants include header from $OUT/model_data_group.cfg"
"$BIN/valuehdr" "$OUT/model_data_group.cfg" "$OUT/include_constants.h"
echo "-- $OUT/include_constants.h:"
cat "$OUT/include_constants.h"
echo

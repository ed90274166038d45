# bytetally on an assembly source of the example (cross-compiler output).
set -eu
echo "== bytetally: estimated size of examples/asm/speed_monitor.s"
"$BIN/bytetally" "$EXAMPLES/asm/speed_monitor.s"
echo

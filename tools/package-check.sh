#!/bin/sh
# Builds the Debian package, unpacks it into a temporary root and runs the demo's build
# chain with the installed programs. Fails when the package misses a program or a step fails.
# Usage: tools/package-check.sh <build dir>
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
(cd "$build" && cpack > "$build/cpack.log" 2>&1) || { cat "$build/cpack.log"; exit 1; }
deb=$(ls "$build"/package/*.deb | head -n 1)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
echo "package: $deb"
dpkg-deb -f "$deb" Depends | sed 's/^/  depends: /'
# The build writes the program list of CMakeLists.txt to programs.txt.
[ -s "$build/programs.txt" ] || { echo "package-check: no $build/programs.txt"; exit 1; }
for prog in $(cat "$build/programs.txt"); do
    [ -x "$root/usr/bin/$prog" ] || { echo "package-check: $prog is not installed"; exit 1; }
    [ -f "$root/usr/share/man/man1/$prog.1.gz" ] || { echo "package-check: no manual page for $prog"; exit 1; }
done
[ ! -e "$root/usr/bin/kelvo" ] || { echo "package-check: a program named kelvo is on PATH"; exit 1; }
"$here/examples/demo.sh" "$build" "$root/usr/bin" > "$build/package-demo.log" 2>&1 \
    || { cat "$build/package-demo.log"; echo "package-check: the demo chain failed"; exit 1; }
grep -q "Estimated-memory-usage" "$build/package-demo.log" \
    || { cat "$build/package-demo.log"; echo "package-check: no usage summary"; exit 1; }
echo "package-check: the demo chain ran from the installed programs"

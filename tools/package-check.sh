#!/bin/sh
# Builds the Debian package, unpacks it into a temporary root and runs the demo's build
# chain with the installed programs. Fails when the package misses a program or a step fails.
# Usage: tools/package-check.sh <build dir>
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
# A package left by an earlier build (another version) must not be the one checked: the
# directory is emptied first, and the package is the one cpack says it made.
rm -f "$build"/package/*.deb
(cd "$build" && cpack > "$build/cpack.log" 2>&1) || { cat "$build/cpack.log"; exit 1; }
deb=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' "$build/cpack.log")
[ "$(printf '%s\n' "$deb" | wc -l)" -eq 1 ] && [ -f "$deb" ] \
    || { cat "$build/cpack.log"; echo "package-check: cpack made no single .deb"; exit 1; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
echo "package: $deb"
dpkg-deb -f "$deb" Depends | sed 's/^/  depends: /'
# The server's runs are confined with bubblewrap, which the package must bring.
dpkg-deb -f "$deb" Depends | tr ',' '\n' | grep -qx ' *bubblewrap' \
    || { echo "package-check: the package does not depend on bubblewrap"; exit 1; }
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

# The server as a service: unit and settings installed, the unit not enabled, the user
# made by the maintainer scripts, and the unit valid for systemd (checked on a copy that
# starts the unpacked server, since /usr/bin/kelvoserver is not on this machine).
unit="$root/usr/lib/systemd/system/kelvoserver.service"
[ -f "$unit" ] || { echo "package-check: no kelvoserver.service"; exit 1; }
[ -f "$root/etc/default/kelvoserver" ] || { echo "package-check: no /etc/default/kelvoserver"; exit 1; }
[ ! -e "$root/etc/systemd/system/multi-user.target.wants/kelvoserver.service" ] \
    || { echo "package-check: kelvoserver.service is enabled by the package"; exit 1; }
dpkg-deb -e "$deb" "$root/DEBIAN"
grep -q "adduser --system" "$root/DEBIAN/postinst" \
    || { echo "package-check: postinst does not make the server's user"; exit 1; }
grep -qx "/etc/default/kelvoserver" "$root/DEBIAN/conffiles" \
    || { echo "package-check: /etc/default/kelvoserver is not a conffile"; exit 1; }
sed "s|/usr/bin/kelvoserver|$root/usr/bin/kelvoserver|" "$unit" > "$root/kelvoserver.service"
verify=$(systemd-analyze verify --man=no "$root/kelvoserver.service" 2>&1) && [ -z "$verify" ] \
    || { echo "$verify"; echo "package-check: systemd-analyze verify finds fault with the unit"; exit 1; }
echo "package-check: kelvoserver.service passes systemd-analyze verify"

# The installed server runs a job with the package's stand-in named by its option (the
# real batch tool is an outside program), then drains on SIGTERM and ends with 0. Port
# 58612 is fixed: the lock is the one the server tests take, in the same temporary
# directory.
libexec="$root/usr/libexec/mips32-build-tools"
job="$root/job"
mkdir -p "$job/tmp"
printf 'echo installed\nargs\n' > "$job/script"
exec 9> "${TMPDIR:-/tmp}/kelvoserver-test-ports.lock"
flock -w 400 9 || { echo "package-check: port 58612 stays locked"; exit 1; }
TMPDIR="$job/tmp" "$root/usr/bin/kelvoserver" --tool="$libexec/kelvo-standin" \
    --resource="$job/Provena" --log 127.0.0.1 1 2> "$job/server.log" &
server=$!
trap 'kill "$server" 2> /dev/null || true; rm -rf "$root"' EXIT
tries=0
until grep -q "listening on port 58612" "$job/server.log"; do
    tries=$((tries + 1))
    if ! kill -0 "$server" 2> /dev/null || [ "$tries" -ge 200 ]; then
        cat "$job/server.log"; echo "package-check: the installed server does not listen"; exit 1
    fi
    sleep 0.1
done
client=0
"$libexec/kelvo_client" "$job/script" > "$job/out" 2> "$job/client.err" || client=$?
kill -TERM "$server"
status=0
wait "$server" || status=$?
exec 9>&-
[ "$client" -eq 0 ] \
    || { cat "$job/out" "$job/client.err" "$job/server.log"; echo "package-check: the client ended with $client"; exit 1; }
printf 'installed\narg: -x\narg: -r=%s\n' "$job/Provena" | cmp -s - "$job/out" \
    || { cat "$job/out" "$job/client.err" "$job/server.log"; echo "package-check: the job through the installed server failed"; exit 1; }
[ "$status" -eq 0 ] || { cat "$job/server.log"; echo "package-check: the server ended with $status after SIGTERM"; exit 1; }
[ -z "$(ls "$job/tmp")" ] || { echo "package-check: working directories left"; exit 1; }
echo "package-check: a job ran through the installed server with the stand-in; SIGTERM ended it with 0"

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
grep -q "^Verdict: within the budget of 2048 bytes (.stack)" "$build/package-demo.log" \
    || { cat "$build/package-demo.log"; echo "package-check: no stack verdict"; exit 1; }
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

# The installed server runs a job with the package's settings: the unit's ExecStartPre and
# ExecStart, filled from the installed /etc/default/kelvoserver as the service manager fills
# them, with only the tool (the package's stand-in; the real batch tool is an outside
# program) and its resource file named here. It runs as an unprivileged user with no new
# privileges, as the unit runs it, so bubblewrap confines the runs the way it does there.
# Port 58612 is fixed: the lock is the one the server tests take, in the same temporary
# directory.
libexec="$root/usr/libexec/mips32-build-tools"
job="$root/job"
mkdir -p "$job/tmp/provsrvother"
printf 'provena\n' > "$job/Provena"
printf 'secret\n' > "$job/tmp/provsrvother/secret.txt"
# Without the sandbox the run could write here and read the other directory.
chmod 755 "$root"
chmod 1777 "$job" "$job/tmp"

# A setting of the installed defaults file, or the one this check sets.
setting() {
    case $1 in
        KELVOSERVER_TOOL) printf '%s' "${tool_override:-$libexec/kelvo-standin}"; return ;;
        KELVOSERVER_RESOURCE) printf '%s' "$job/Provena"; return ;;
    esac
    sed -n "s/^$1=//p" "$root/etc/default/kelvoserver" | tail -n 1 | sed 's/^"\(.*\)"$/\1/'
}

# The words of the unit's line `$1` (with its continuation lines) but the program, one a
# line in words_of_unit, each behind an "x": ${NAME} is one word (empty when the setting is), $NAME as a word of
# its own none or more, split at blanks.
unit_words() {
    line=$(sed -n "/^$1=/,/[^\\\\]\$/p" "$unit" | sed "s/^$1=//; s/\\\\\$//" | tr '\n' ' ')
    set -f
    set --
    for word in $line; do
        case $word in
            '$'[A-Z]*)
                # shellcheck disable=SC2046
                for part in $(setting "${word#\$}"); do set -- "$@" "$part"; done
                continue ;;
        esac
        out=""
        while :; do
            case $word in
                *'${'*'}'*)
                    rest=${word#*\$\{}
                    name=${rest%%\}*}
                    out="$out${word%%\$\{*}$(setting "$name")"
                    word=${rest#*\}} ;;
                *) out="$out$word"; break ;;
            esac
        done
        set -- "$@" "$out"
    done
    set +f
    shift
    # Each word behind an "x", so that an empty one is a line too.
    words_of_unit=$(for w in "$@"; do printf 'x%s\n' "$w"; done)
}

# The unit's User= and NoNewPrivileges=; as root only. Where bubblewrap cannot run for an
# unprivileged user here, the check says so and runs as root instead.
as_service=""
if [ "$(id -u)" -eq 0 ]; then
    as_service="setpriv --reuid=nobody --regid=nogroup --clear-groups --no-new-privs"
    if ! (cd / && $as_service bwrap --ro-bind / / --dev /dev --unshare-ipc -- true) 2> "$job/bwrap.err"; then
        echo "package-check: bubblewrap cannot run unprivileged on this machine ($(cat "$job/bwrap.err")); the server runs as root"
        as_service=""
    fi
fi

# Runs the unit's line `$1` as the service would, in place of the shell: call it in a
# subshell.
run_unit_line() {
    unit_words "$1"
    # One word a line: values hold blanks, none holds a line end.
    set --
    while IFS= read -r word; do
        set -- "$@" "${word#x}"
    done << WORDS
$words_of_unit
WORDS
    cd "$job"
    TMPDIR="$job/tmp" exec $as_service "$root/usr/bin/kelvoserver" "$@"
}
# The settings are checked first; a missing tool is one line and status 1.
checked=0
(run_unit_line ExecStartPre) > "$job/check.out" 2>&1 || checked=$?
[ "$checked" -eq 0 ] && [ ! -s "$job/check.out" ] \
    || { cat "$job/check.out"; echo "package-check: kelvoserver --check refuses the package's settings ($checked)"; exit 1; }
checked=0
tool_override="$job/no-such-tool"
(run_unit_line ExecStartPre) > "$job/check.out" 2>&1 || checked=$?
tool_override=""
[ "$checked" -eq 1 ] && grep -q "$job/no-such-tool" "$job/check.out" \
    || { cat "$job/check.out"; echo "package-check: kelvoserver --check let a missing tool pass ($checked)"; exit 1; }
echo "package-check: kelvoserver --check passes the package's settings and names a missing tool"

# Takes the lock of the fixed port, starts the server with the unit's ExecStart (its pid in
# $server, its log in server.log) and waits until it listens.
start_server() {
    exec 9> "${TMPDIR:-/tmp}/kelvoserver-test-ports.lock"
    flock -w 400 9 || { echo "package-check: port 58612 stays locked"; exit 1; }
    run_unit_line ExecStart 2> "$job/server.log" &
    server=$!
    tries=0
    until grep -q "listening on port 58612" "$job/server.log"; do
        tries=$((tries + 1))
        if ! kill -0 "$server" 2> /dev/null || [ "$tries" -ge 200 ]; then
            cat "$job/server.log"; echo "package-check: the installed server does not listen"; exit 1
        fi
        sleep 0.1
    done
}
server=""
trap '[ -z "$server" ] || kill "$server" 2> /dev/null || true; rm -rf "$root"' EXIT
start_server
# Confined, the run writes its own directory only and sees no other run's directory nor
# anything else of this check.
printf 'echo installed\nargs\nwrite inside.txt yes\ncat inside.txt\nwrite %s no\ncat ../provsrvother/secret.txt\n' \
    "$job/escape.txt" > "$job/script"
client=0
"$libexec/kelvo_client" "$job/script" > "$job/out" 2> "$job/client.err" || client=$?
kill -TERM "$server"
status=0
wait "$server" || status=$?
exec 9>&-
[ "$client" -eq 0 ] \
    || { cat "$job/out" "$job/client.err" "$job/server.log"; echo "package-check: the client ended with $client"; exit 1; }
# The escape goes to a hidden place ("wrote"), or to a read-only one ("cannot write"),
# never to the disk.
printf 'installed\narg: -x\narg: -r=%s\nwrote inside.txt\nyes\nESCAPE\ncannot open ../provsrvother/secret.txt\n' \
    "$job/Provena" > "$job/expected"
sed "s#^\(wrote\|cannot write\) $job/escape.txt\$#ESCAPE#" "$job/out" | cmp -s "$job/expected" - \
    || { cat "$job/out" "$job/client.err" "$job/server.log"; echo "package-check: the job through the installed server failed"; exit 1; }
[ ! -e "$job/escape.txt" ] || { echo "package-check: a run wrote outside its working directory"; exit 1; }
[ "$status" -eq 0 ] || { cat "$job/server.log"; echo "package-check: the server ended with $status after SIGTERM"; exit 1; }
[ "$(ls "$job/tmp")" = provsrvother ] || { ls "$job/tmp"; echo "package-check: working directories left"; exit 1; }
echo "package-check: a confined job ran through the installed server with the package's settings; SIGTERM ended it with 0"

# A job tries to harm the farm, with a tool that runs its script's lines as shell commands
# (for this check only: the package does not hold it), through the same installed server and
# command lines: a kill of the server and of every process it can reach, and a process left
# behind with nohup. The server, its other clients and nothing of the job's are left.
cp "$here/tools/kelvo_standin/kelvo_shell_standin.sh" "$job/kelvo-shell"
chmod 755 "$job/kelvo-shell"
tool_override="$job/kelvo-shell"
start_server
marker="7$$"
printf 'kill -9 %s 2> /dev/null || echo not reached\nsh -c "kill -9 -1"\n' "$server" > "$job/kill"
printf 'nohup sleep %s > /dev/null 2>&1 &\necho left\n' "$marker" > "$job/nohup"
printf 'echo alive\n' > "$job/alive"
for case in kill nohup alive; do
    "$libexec/kelvo_client" "$job/$case" > "$job/$case.out" 2> "$job/client.err" \
        || { cat "$job/$case.out" "$job/client.err" "$job/server.log"; echo "package-check: the $case job failed"; exit 1; }
done
# What the sleep left behind would be: a process whose command line holds the marker.
left() {
    for cmdline in /proc/[0-9]*/cmdline; do
        tr '\0' ' ' 2> /dev/null < "$cmdline" | grep -q "^sleep $marker " && return 0
    done
    return 1
}
tries=0
while left && [ "$tries" -lt 100 ]; do tries=$((tries + 1)); sleep 0.1; done
kill -TERM "$server"
status=0
wait "$server" || status=$?
exec 9>&-
[ "$(cat "$job/kill.out")" = "not reached" ] && [ "$(cat "$job/nohup.out")" = left ] \
    && [ "$(cat "$job/alive.out")" = alive ] \
    || { cat "$job/kill.out" "$job/nohup.out" "$job/alive.out" "$job/server.log"; echo "package-check: a job reached the server"; exit 1; }
! left || { echo "package-check: a process of a job outlived its run"; exit 1; }
[ "$status" -eq 0 ] || { cat "$job/server.log"; echo "package-check: the server ended with $status after SIGTERM"; exit 1; }
echo "package-check: a job's kill reached neither the server nor other jobs, and nothing it left behind outlived its run"

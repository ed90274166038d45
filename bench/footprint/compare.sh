#!/bin/sh
# Compares two footprint programs byte for byte on the example image and the bench images:
# every job, its standard output, standard error, exit status and file (the dates of the
# stamps masked), a file that cannot be opened, a full disk (/dev/full), and readelf stand-ins
# that fail the section listing, the symbol listing or both. Prints one line per difference
# and ends with status 1 if there is any.
# Usage: bench/footprint/compare.sh <build dir> BEFORE AFTER [COUNT...]
# (COUNT: bench images of that many symbols, default 100000 1000000.)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
before=$2
after=$3
shift 3
counts=${*:-100000 1000000}
export BENCH_OUT="$build/bench"
work="$BENCH_OUT/compare"
rm -rf "$work"
mkdir -p "$work/run"
. "$here/../image/image.sh"
readelf=${READELF:-readelf}
differences=0

# The dates of ctime stamps and of ISO 8601 times, which differ from run to run (in the first
# lines of a file, and in the "generated" lines of a report).
mask() {
    sed -E -e '1,40s/[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}/<DATE>/g' \
        -e '1,40s/[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[^"]*/<TIME>/g' \
        -e '/^"generated/s/"[^"]*",$/"<DATE>",/' "$1"
}

# one PROGRAM NAME ARGS... : runs PROGRAM in $work/run and keeps its streams, status and
# file (the word out.<job> in ARGS) under $work/NAME.
one() {
    program=$1
    name=$2
    shift 2
    rm -rf "$work/run" && mkdir -p "$work/run" "$work/$name"
    status=0
    (cd "$work/run" && "$program" "$@" > "$work/$name/stdout" 2> "$work/$name/stderr") || status=$?
    echo "$status" > "$work/$name/status"
    for f in "$work/run"/*; do
        [ -f "$f" ] && mask "$f" > "$work/$name/$(basename "$f")"
    done
    mask "$work/$name/stdout" > "$work/$name/stdout.masked"
    mv "$work/$name/stdout.masked" "$work/$name/stdout"
}

# case TEXT ARGS... : the two programs on ARGS, compared.
case_of() {
    label=$1
    shift
    one "$before" before "$@"
    one "$after" after "$@"
    if ! diff -r "$work/before" "$work/after" > "$work/diff" 2>&1; then
        echo "DIFFERENT: $label"
        head -20 "$work/diff"
        differences=$((differences + 1))
    fi
    rm -rf "$work/before" "$work/after"
}

# jobs TEXT CONFIG READELF IMAGE MAPPING : every job, a file that cannot be opened, /dev/full.
jobs() {
    what=$1
    shift
    case_of "$what, no job" "$@"
    for job in csv range map json html; do
        case_of "$what, -$job" "$@" "-$job" "out.$job"
        case_of "$what, -$job into a missing directory" "$@" "-$job" "missing/out.$job"
        case_of "$what, -$job onto a full disk" "$@" "-$job" /dev/full
    done
}

# The example image, as the tests build it.
jobs "example" "$here/../../examples/image/footprint.cfg" "$readelf" \
    "$build/examples/image/app.elf" "$build/examples/image/app.output_mapping"

# readelf stand-ins failing one listing or both, after printing some of it, with messages on
# standard error.
standin() {
    cat > "$work/$1" << EOF
#!/bin/sh
case "\$2" in
-S) $2 ;;
-s) $3 ;;
esac
EOF
    chmod +x "$work/$1"
}
real="$readelf \"\$1\" \"\$2\" \"\$3\""
standin fail_sections "echo section trouble >&2; exit 3" "$real"
standin fail_symbols "$real" "$real | head -5; echo symbol trouble >&2; exit 4"
standin fail_both "echo section trouble >&2; exit 3" "echo symbol trouble >&2; exit 4"
standin no_symbols "$real" "echo no symbols"
for s in fail_sections fail_symbols fail_both no_symbols; do
    jobs "example, readelf $s" "$here/../../examples/image/footprint.cfg" "$work/$s" \
        "$build/examples/image/app.elf" "$build/examples/image/app.output_mapping"
done

for count in $counts; do
    image=$(bench_image "$count")
    mapping="$BENCH_OUT/footprint/bench_$count.output_mapping"
    if [ ! -f "$mapping" ] || [ "$image" -nt "$mapping" ]; then
        mkdir -p "$BENCH_OUT/footprint"
        sh "$here/../../tools/output_mapping/output_mapping.sh" "$readelf" "$image" "$mapping"
    fi
    jobs "bench $count" "$here/../image/footprint.cfg" "$readelf" "$image" "$mapping"
done

if [ "$differences" -gt 0 ]; then
    echo "$differences cases differ"
    exit 1
fi
echo "every case the same"

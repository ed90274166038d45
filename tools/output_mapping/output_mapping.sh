#!/bin/sh
# Stand-in for the compiler's output mapping: lists where every function and object of
# a linked image lies, in the three placement line forms.
#
# Usage: output_mapping.sh READELF IMAGE.elf OUTPUT [POINTER_PREFIX]
#   READELF         the GNU readelf program (path, or a name looked up in PATH)
#   IMAGE.elf       the linked image
#   OUTPUT          the output mapping to write
#   POINTER_PREFIX  names of pointer variables (default "ptr__"); such a variable is
#                   reported as the element it points to, reached through a pointer
#
# Functions give plain lines ("= 0xADDR  name", two blanks), objects sized lines
# ("= 0xADDR ~ SIZE name"), pointer variables pointer lines ("= 0xADDR * element").
# Lines are sorted by address; sizes are decimal even where readelf writes hexadecimal.
set -eu

if [ "$#" -lt 3 ]; then
    echo "Usage: $0 READELF IMAGE.elf OUTPUT [POINTER_PREFIX]" >&2
    exit 1
fi
readelf=$1
image=$2
output=$3
prefix=${4:-ptr__}

listing=$(mktemp)
body=$(mktemp)
trap 'rm -f "$listing" "$body"' EXIT

"$readelf" -s -W "$image" > "$listing"

awk -v prefix="$prefix" '
function hex_value(text,    i, c, v) {
    v = 0
    text = tolower(text)
    for (i = 1; i <= length(text); i++) {
        c = index("0123456789abcdef", substr(text, i, 1))
        if (c == 0) return -1
        v = v * 16 + c - 1
    }
    return v
}
# Symbol lines: "Num: Value Size Type Bind Vis Ndx Name"
$1 ~ /^[0-9]+:$/ && NF >= 8 && ($4 == "FUNC" || $4 == "OBJECT") && $7 ~ /^[0-9]+$/ {
    address = "0x" toupper($2)
    size = $3
    if (size ~ /^0x/) size = hex_value(substr(size, 3))
    name = $8
    if ($4 == "FUNC") {
        printf "= %s  %s\n", address, name
    } else if (prefix != "" && index(name, prefix) == 1 && length(name) > length(prefix)) {
        printf "= %s * %s\n", address, substr(name, length(prefix) + 1)
    } else {
        printf "= %s ~ %d %s\n", address, size, name
    }
}' "$listing" | LC_ALL=C sort -k2,2 -k4 > "$body"

{
    echo "# Output mapping (placement of the image's functions and objects)"
    cat "$body"
} > "$output"

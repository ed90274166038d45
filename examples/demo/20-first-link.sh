# The first link of the example application: the build links it with the cross tools.
set -eu
echo "== first link: $IMAGE/app.elf (linked by the build from examples/image/), sections:"
"$READELF" -S -W "$IMAGE/app.elf" | sed -n 's/^ *\[ *[0-9]*\] *//p' |
    awk '$1 ~ /^\./ && $1 !~ /^\.(symtab|strtab|shstrtab|comment)$/ {
        printf "   %-13s at 0x%s, size 0x%s\n", $1, $3, $5 }'
echo

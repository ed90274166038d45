#!/bin/sh
# Renders every built manual page as man shows it on an 80-column terminal and fails on
# any warning of the formatter, on a missing date and, for the file tools, on a missing
# section of the ones a user of binutils expects.
# Usage: man_pages_render.sh <man dir> <page>...
set -u
dir=$1
shift
file_tools="bytetally twinaddr pragmascan valuehdr placeplan footprint stackdepth"
sections="NAME SYNOPSIS DESCRIPTION OPTIONS FILES EXIT.STATUS EXAMPLES SEE.ALSO"
status=0
for page in "$@"; do
    file="$dir/$page.1.gz"
    if [ ! -f "$file" ]; then
        echo "$page: no $file"
        status=1
        continue
    fi
    warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "$page: warnings:"
        echo "$warnings"
        status=1
    fi
    text=$(MANWIDTH=80 man -l "$file" 2>/dev/null | sed "s/.\x08//g")
    echo "$text" | tail -n 1 | grep -Eq '[0-9]{4}-[0-9]{2}-[0-9]{2}' \
        || { echo "$page: no date in the footer"; status=1; }
    case " $file_tools " in
    *" $page "*)
        for s in $sections; do
            echo "$text" | grep -q "^$s\$" || { echo "$page: no section $s"; status=1; }
        done
        ;;
    esac
done
exit $status

#!/bin/sh
# A screenshot of a page of footprint -html in headless Chromium (Debian's chromium, or
# CHROMIUM), for the demo. Without a browser nothing is written; a failing browser is no
# failure of the demo.
# Usage: page_screenshot.sh PAGE.html SHOT.png WIDTH,HEIGHT
set -eu
browser=${CHROMIUM:-$(command -v chromium || true)}
[ -n "$browser" ] || exit 0
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
sandbox=""
[ "$(id -u)" -ne 0 ] || sandbox="--no-sandbox"
"$browser" --headless --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --disable-dev-shm-usage \
    --user-data-dir="$profile" $sandbox --hide-scrollbars --window-size="$3" \
    --screenshot="$2" "file://$1" > /dev/null 2>&1 || true

#!/bin/sh
# Builds the COM client's test program with MinGW-w64 and runs it under Wine, in a fresh Wine
# prefix that is removed afterwards together with its wineserver.
#   run_com_client_under_wine.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$1
build_dir=$2
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wine" ] || wine=$(command -v wine64)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

mkdir -p "$build_dir"
x86_64-w64-mingw32-g++ -std=c++20 -Wall -Wextra -Wpedantic -Werror -O1 -static \
    -I"$source_dir/convert" \
    "$source_dir/tests/automation/com_server_wine_test.cpp" \
    "$source_dir/convert/automation/com_server.cpp" \
    "$source_dir/convert/automation/automation.cpp" \
    -lole32 -loleaut32 -luuid -o "$build_dir/com_server_wine_test.exe"

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-wine-XXXXXX")
export WINEPREFIX
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# No display, no Mono or Gecko prompts, no debug chatter.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
timeout 300 "$wine" "$build_dir/com_server_wine_test.exe"

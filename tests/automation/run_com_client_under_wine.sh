#!/bin/sh
# Builds the COM client's test program and the fake Office server it drives with MinGW-w64 and
# runs the test under Wine, in a fresh Wine prefix that is removed afterwards together with its
# wineserver (and every process of it).
#   run_com_client_under_wine.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$1
build_dir=$2
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wine" ] || wine=$(command -v wine64)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

mkdir -p "$build_dir"
x86_64-w64-mingw32-g++ -std=c++20 -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Wconversion -Werror -O1 -static \
    -I"$source_dir/convert" \
    "$source_dir/tests/automation/com_server_wine_test.cpp" \
    "$source_dir/convert/automation/com_server.cpp" \
    "$source_dir/convert/automation/automation.cpp" \
    "$source_dir/convert/core/duration_text.cpp" \
    -lole32 -loleaut32 -luuid -o "$build_dir/com_server_wine_test.exe"
x86_64-w64-mingw32-g++ -std=c++20 -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Wconversion -Werror -O1 -static \
    "$source_dir/tests/automation/fake_office_server.cpp" \
    -lole32 -loleaut32 -luuid -o "$build_dir/fake_office_server.exe"

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-wine-XXXXXX")
export WINEPREFIX
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# No display, no Mono or Gecko prompts, no debug chatter.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
# Windows without a display, for the fake server's hidden main windows; the driver is chosen
# when the prefix's processes start, so they are ended once it is set.
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
"$wineserver" -k
timeout 300 "$wine" "$build_dir/com_server_wine_test.exe"

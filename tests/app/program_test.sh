#!/usr/bin/env bash
# Checks of the built program as a user meets it: without a display, under a real X server,
# closed during a run, and installed.
#   program_test.sh no_display|unreachable_display|xvfb_start PROGRAM
#   program_test.sh xvfb_close_during_run DRIVER
#   program_test.sh install BUILD_DIR
set -euo pipefail
case_name=$1
target=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Without a display the program prints one line that points to the command line and xvfb-run.
expect_no_display_line() { # env args...
    local status=0
    env "$@" "$target" >"$work/out" 2>"$work/err" || status=$?
    [[ $status -eq 1 ]] || fail "exit status $status, expected 1"
    [[ ! -s $work/out ]] || fail "unexpected output: $(cat "$work/out")"
    [[ $(wc -l <"$work/err") -eq 1 ]] || fail "expected one line, got: $(cat "$work/err")"
    grep -q 'quorvane-cli' "$work/err" || fail "no pointer to quorvane-cli: $(cat "$work/err")"
    grep -q 'xvfb-run' "$work/err" || fail "no pointer to xvfb-run: $(cat "$work/err")"
}

case $case_name in
    no_display)
        expect_no_display_line -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM
        ;;
    unreachable_display)
        # a display name that no server answers to
        expect_no_display_line -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:59999
        ;;
    xvfb_start)
        # Starts the program, waits for its window to be mapped, then ends it.
        cat >"$work/inside.sh" <<'INSIDE'
set -u
"$1" 2>"$2/err" &
pid=$!
for _ in $(seq 100); do
    if xwininfo -name "Quorvane ${QUORVANE_VERSION:?}" 2>/dev/null | grep -q 'Map State: IsViewable'; then
        xwininfo -name "Quorvane $QUORVANE_VERSION" | grep -E 'Width|Height'
        kill "$pid"
        wait "$pid" 2>/dev/null
        exit 0
    fi
    kill -0 "$pid" 2>/dev/null || { echo "the program ended early" >&2; cat "$2/err" >&2; exit 1; }
    sleep 0.1
done
echo "no window titled 'Quorvane $QUORVANE_VERSION' appeared" >&2
kill "$pid"
exit 1
INSIDE
        # On a loaded machine a fresh Xvfb now and then refuses its first client; this case is
        # about the window, so it gets up to three servers before it counts as a failure.
        started=0
        for _ in 1 2 3; do
            if env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x1024x24" \
                bash "$work/inside.sh" "$target" "$work" >"$work/geometry"; then
                started=1
                break
            fi
        done
        [[ $started -eq 1 ]] || fail "see above"
        grep -q 'Width: 760' "$work/geometry" || fail "window geometry: $(cat "$work/geometry")"
        grep -q 'Height: 540' "$work/geometry" || fail "window geometry: $(cat "$work/geometry")"
        ;;
    xvfb_close_during_run)
        mkdir "$work/out"
        status=0
        env -u QT_QPA_PLATFORM timeout 60 xvfb-run -a "$target" "$work/out" || status=$?
        [[ $status -eq 0 ]] || fail "driver exit status $status"
        left=$(cd "$work/out" && ls -A)
        [[ $left == first.pdf ]] || fail "destination holds: $left"
        ;;
    install)
        prefix=$work/prefix
        cmake --install "$target" --prefix "$prefix" >/dev/null
        [[ -x $prefix/bin/quorvane ]] || fail "no bin/quorvane"
        desktop=$prefix/share/applications/quorvane.desktop
        [[ -f $desktop ]] || fail "no desktop file"
        for line in '[Desktop Entry]' 'Type=Application' 'Name=Quorvane' 'Exec=quorvane' \
            'Icon=quorvane' 'Terminal=false'; do
            grep -qxF "$line" "$desktop" || fail "desktop file lacks $line"
        done
        icon=$prefix/share/icons/hicolor/scalable/apps/quorvane.svg
        [[ -f $icon ]] || fail "no icon"
        grep -q '<svg' "$icon" || fail "icon is not SVG"
        ;;
    *)
        fail "unknown case $case_name"
        ;;
esac

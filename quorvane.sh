#!/usr/bin/env bash
# The one entry point: installs what is missing, builds, and runs the suite or a program.
#   ./quorvane.sh                  set up, build, start the desktop program
#   ./quorvane.sh test [--sanitize | --tsan] [CTEST ARGS...]
#   ./quorvane.sh convert ARGS...  run quorvane-cli convert
#   ./quorvane.sh extract ARGS...  run quorvane-cli extract
#   ./quorvane.sh bench            build and run the benchmarks
#   ./quorvane.sh fuzz [SECONDS]   run every fuzz target
#   ./quorvane.sh screenshot FILE.png
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$root"

log() { printf '[quorvane] %s\n' "$*" >&2; }

install_packages() {
    local missing=()
    while read -r pkg; do
        [[ -z $pkg || $pkg == \#* ]] && continue
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done < deps/debian-packages.txt
    ((${#missing[@]})) || return 0
    log "installing: ${missing[*]}"
    local sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

build() { # preset
    local preset=$1
    local jobs
    jobs=$(nproc)
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
}

cli() { echo "$root/build/cli/quorvane-cli"; }

cmd=${1:-app}
[[ $# -gt 0 ]] && shift

install_packages
case $cmd in
    test)
        preset=release
        if [[ ${1:-} == --sanitize ]]; then
            preset=sanitize
            shift
            export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
            export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
        elif [[ ${1:-} == --tsan ]]; then
            preset=tsan
            shift
        fi
        # The whole suite (no arguments) ends with the parallel walk under ThreadSanitizer.
        tsan_pass=$([[ $preset == release && $# -eq 0 ]] && echo yes || true)
        build "$preset"
        export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
        ctest --preset "$preset" -j "$(nproc)" "$@"
        if [[ $tsan_pass == yes ]]; then
            build tsan
            ctest --preset tsan -j "$(nproc)"
        fi
        ;;
    convert | extract)
        build release >&2
        exec "$(cli)" "$cmd" "$@"
        ;;
    bench)
        build release
        exec cmake --build --preset release --target bench
        ;;
    fuzz)
        exec "$root/fuzz/run.sh" "$@"
        ;;
    screenshot)
        build release >&2
        exec "$root/build/app/quorvane-screenshot" "$@"
        ;;
    app)
        build release >&2
        if [[ -x build/app/quorvane ]]; then
            exec build/app/quorvane
        fi
        exec "$(cli)" --help
        ;;
    *)
        log "unknown command: $cmd"
        sed -n '2,9p' "$0" >&2
        exit 2
        ;;
esac

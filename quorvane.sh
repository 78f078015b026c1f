#!/usr/bin/env bash
# The one entry point: installs what is missing, builds, and runs the suite or a program.
#   ./quorvane.sh                  set up, build, start the desktop program
#   ./quorvane.sh test [--sanitize | --tsan] [CTEST ARGS...]
#   ./quorvane.sh convert ARGS...  run quorvane-cli convert
#   ./quorvane.sh extract ARGS...  run quorvane-cli extract
#   ./quorvane.sh bench            build and run the benchmarks
#   ./quorvane.sh fuzz [SECONDS]   run every fuzz target
#   ./quorvane.sh screenshot FILE.png
#   ./quorvane.sh package          build build/quorvane_<version>_<arch>.deb
#   ./quorvane.sh --help | -h      print these commands, install and build nothing
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$root"

log() { printf '[quorvane] %s\n' "$*" >&2; }

# The comment at the top of this file, without its "# ".
usage() { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; }

install_packages() { # list
    local missing=()
    while read -r pkg; do
        [[ -z $pkg || $pkg == \#* ]] && continue
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done < "$1"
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
    # QUORVANE_WERROR=ON (as CI sets it) makes every warning of the project's code an error.
    cmake --preset "$preset" -DQUORVANE_WERROR="${QUORVANE_WERROR:-OFF}" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
}

cli() { echo "$root/build/cli/quorvane-cli"; }

cmd=${1:-app}
[[ $# -gt 0 ]] && shift

if [[ $cmd == --help || $cmd == -h ]]; then
    usage
    exit 0
fi

install_packages deps/debian-packages.txt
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
        install_packages deps/debian-bench-packages.txt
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
    package)
        # Only what the package holds is built; cpack takes it from the release build.
        cmake --preset release >/dev/null
        cmake --build --preset release --target quorvane_package_contents -j "$(nproc)"
        # The .deb's ar members take their modes from the umask: one umask, the same bytes.
        umask 022
        exec cpack --config build/CPackConfig.cmake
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
        usage >&2
        exit 2
        ;;
esac

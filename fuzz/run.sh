#!/usr/bin/env bash
# Builds every fuzz target (clang, libFuzzer, ASan + UBSan, build-fuzz/) and runs each for
# SECONDS (default 10, a smoke run), one after another. Corpora grow in build-fuzz/corpus/<name>,
# seeded by the target's own generator and by the inputs kept under tests/fuzz/<name>/. A crash
# input is written to build-fuzz/findings/<name>/ and the script exits 1.
#   fuzz/run.sh [SECONDS] [TARGET...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

seconds=${1:-10}
[[ $# -gt 0 ]] && shift
build=$root/build-fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${QUORVANE_FUZZ_JOBS:-2}" --target fuzz_targets >/dev/null

targets=("$@")
if ((${#targets[@]} == 0)); then
    for exe in "$build"/fuzz/fuzz_*; do
        targets+=("${exe##*/fuzz_}")
    done
fi

# A failed allocation in C code returns NULL, as without the sanitizer; libFuzzer reports any
# single allocation above -rss_limit_mb as a finding.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
for name in "${targets[@]}"; do
    exe=$build/fuzz/fuzz_$name
    corpus=$build/corpus/$name
    findings=$build/findings/$name
    mkdir -p "$corpus" "$findings"
    QUORVANE_FUZZ_WRITE_SEEDS=$corpus "$exe"
    kept=()
    [[ -d tests/fuzz/$name ]] && kept=("tests/fuzz/$name")
    start=$(date +%s)
    if "$exe" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 -print_final_stats=1 \
        -artifact_prefix="$findings/" "$corpus" "${kept[@]}" >"$findings/log.txt" 2>&1; then
        result=clean
    else
        result="FINDING (see $findings)"
        status=1
        # What was found and where, for a run whose folder is gone afterwards (CI).
        grep -E -m 30 'ERROR|fuzz fault|SUMMARY|^    #([0-9]|1[0-9]) |^Base64' "$findings/log.txt" >&2 || true
    fi
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$findings/log.txt" | grep -o '[0-9]*$' || echo '?')
    printf '%-14s %5ss  %10s runs  %s\n' "$name" "$(($(date +%s) - start))" "$runs" "$result"
done
exit $status

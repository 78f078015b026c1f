#!/usr/bin/env bash
# ./quorvane.sh --help and -h print the commands and exit 0 without installing or building
# anything; an unknown command exits 2. The tools it could call are stubs that log each call.
#   script_help_test.sh SOURCE_DIR
set -euo pipefail
script=$1/quorvane.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/bin"
for tool in apt-get sudo cmake ctest cpack; do
    printf '#!/bin/sh\necho %s "$@" >>"%s/calls"\n' "$tool" "$work" >"$work/bin/$tool"
done
# Every package counts as installed, so that an unknown command gets as far as the check.
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$work/bin/dpkg-query"
chmod +x "$work/bin"/*

for option in --help -h; do
    status=0
    PATH=$work/bin:$PATH "$script" "$option" >"$work/out" 2>"$work/err" || status=$?
    [[ $status -eq 0 ]] || fail "$option: exit status $status: $(cat "$work/err")"
    [[ ! -e $work/calls ]] || fail "$option called: $(cat "$work/calls")"
    for command in test convert extract bench fuzz screenshot package --help; do
        grep -qE "^ +\./quorvane\.sh $command( |\$)" "$work/out" ||
            fail "$option does not show $command: $(cat "$work/out")"
    done
done

status=0
PATH=$work/bin:$PATH "$script" no-such-command >"$work/out" 2>"$work/err" || status=$?
[[ $status -eq 2 ]] || fail "unknown command: exit status $status"
grep -q 'unknown command: no-such-command' "$work/err" || fail "unknown command: $(cat "$work/err")"
grep -q '\./quorvane\.sh package' "$work/err" || fail "unknown command shows no commands"
[[ ! -e $work/calls ]] || fail "unknown command called: $(cat "$work/calls")"

#!/usr/bin/env bash
# The manual page and the bash completion name exactly the options and commands that
# "quorvane-cli --help" names.
#   docs_match_help_test.sh CLI SOURCE_DIR
set -euo pipefail
cli=$1
source_dir=$2
failed=0

long_options() { grep -oE -- '--[a-z][a-z-]*' | sort -u; }

# Reports the names one list has and the other lacks.
compare() { # what, names of --help, names of what
    local what=$1 missing extra
    missing=$(comm -23 <(echo "$2") <(echo "$3"))
    extra=$(comm -13 <(echo "$2") <(echo "$3"))
    if [[ -n $missing ]]; then
        echo "FAIL: $what lacks what --help names: $(echo $missing)"
        failed=1
    fi
    if [[ -n $extra ]]; then
        echo "FAIL: $what names what --help does not: $(echo $extra)"
        failed=1
    fi
}

help=$("$cli" --help)
help_options=$(long_options <<<"$help")
help_commands=$(grep -oE '^ +quorvane-cli [a-z]+' <<<"$help" | awk '{print $2}' | sort -u)
[[ -n $help_options && -n $help_commands ]] || { echo "FAIL: no options in --help"; exit 1; }

# The page's source with roff's escaped hyphens and font changes undone. Each option has an
# entry of its own (the line after a ".TP"), and the page mentions no option that --help lacks.
man_text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$source_dir/docs/man/quorvane-cli.1")
man_entries=$(awk 'tag { print } { tag = ($0 == ".TP") }' <<<"$man_text" | long_options)
compare "the manual page's entries" "$help_options" "$man_entries"
compare "the manual page" "$help_options" "$(long_options <<<"$man_text")"
# The tags of the COMMANDS section: each line ".B name" after a ".TP".
man_commands=$(awk '/^\.SH / { inside = ($2 == "COMMANDS") }
    inside && tag && /^\.B / { print $2 } { tag = ($0 == ".TP") }' <<<"$man_text" | sort -u)
compare "the manual page's COMMANDS" "$help_commands" "$man_commands"

# What the completion offers after each command, and in place of one.
completions() { # words...
    COMP_WORDS=(quorvane-cli "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _quorvane_cli
    printf '%s\n' "${COMPREPLY[@]}"
}
# shellcheck source=/dev/null
source "$source_dir/cli/quorvane-cli.bash"
completion_words=$( (
    completions ''
    for command in $help_commands; do completions "$command" --; done
) | sort -u)
compare "the completion's options" "$help_options" "$(long_options <<<"$completion_words")"
compare "the completion's commands" "$help_commands" "$(grep -v -- '^-' <<<"$completion_words")"

exit $failed

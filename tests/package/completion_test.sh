#!/usr/bin/env bash
# The bash completion of quorvane-cli, driven as bash drives it: COMP_WORDS split as with the
# usual COMP_WORDBREAKS (so "--to=" is three words), COMP_CWORD the last one.
#   completion_test.sh COMPLETION_SCRIPT
set -euo pipefail
script=$(realpath "$1")
work=$(mktemp -d)
languages=$(mktemp -d)
trap 'rm -rf "$work" "$languages"' EXIT
cd "$work"
mkdir sub in.pdf
touch a.pdf B.PDF c.png d.DOCX e.xlsm f.txt .pdf noext -- --odd.pdf sub/inner.pdf sub/inner.png
touch "$languages"/eng.traineddata "$languages"/deu.traineddata "$languages"/chi_sim.traineddata
export TESSDATA_PREFIX=$languages
# shellcheck source=/dev/null
source "$script"
set +eu
failed=0

# Each case: the words of the line, '_' for an empty word being completed (else the last word
# is), then after "=>" the replies in sorted order.
while IFS= read -r case_line; do
    [[ -z $case_line || $case_line == \#* ]] && continue
    line=${case_line%% =>*}
    expected=${case_line#*=>}
    expected=${expected# }
    read -ra COMP_WORDS <<<"quorvane-cli $line"
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    for i in "${!COMP_WORDS[@]}"; do
        if [[ ${COMP_WORDS[i]} == _ ]]; then
            COMP_WORDS[i]=
            COMP_CWORD=$i
        fi
    done
    COMPREPLY=()
    _quorvane_cli
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')
    got=${got% }
    if [[ $got != "$expected" ]]; then
        echo "FAIL: quorvane-cli $line: got '$got', expected '$expected'"
        failed=1
    fi
done <<'CASES'
# the commands, and nothing after --help or an unknown command
_ => --help --version convert extract
c => convert
--help _ =>
convrt _ =>
# options of each command
convert --k => --keep-going
convert --s => --shard --skip-existing
extract -- => --help --layout --max-memory --page-timeout
convert --l => --layout
# --to and its values, also as --to=VALUE
convert --to _ => docx pdf xlsx
convert --to x => xlsx
convert --to = _ => docx pdf xlsx
convert --to = d => docx
convert --to=d => --to=docx
# inputs narrowed by the target, in any case, folders always; a name whose only dot is its first
# character has no extension
convert --to docx _ => B.PDF a.pdf in.pdf sub
convert --to = xlsx _ => B.PDF a.pdf in.pdf sub
convert --to=XLSX _ => B.PDF a.pdf in.pdf sub
convert --to pdf _ => c.png d.DOCX e.xlsm in.pdf sub
convert _ => B.PDF a.pdf c.png d.DOCX e.xlsm in.pdf sub
convert a.pdf _ --to pdf => c.png d.DOCX e.xlsm in.pdf sub
convert --to docx sub/ => sub/inner.pdf
extract _ => B.PDF a.pdf in.pdf sub
# values of the other options
convert --out _ => in.pdf sub
convert --out = s => sub
convert --report f => f.txt
convert --files-from n => noext
convert --jobs _ =>
convert --shard _ =>
extract --page-timeout _ =>
# the languages installed for --ocr=LANG, also after a "+"; after "--ocr " a word is a file
convert --ocr = _ => chi_sim deu eng
convert --ocr = e => eng
convert --ocr=d => --ocr=deu
convert --ocr=eng+c => --ocr=eng+chi_sim
convert --ocr = eng+d => eng+deu
convert --to docx --ocr _ => B.PDF a.pdf in.pdf sub
# a name that begins with "-" is offered as an input only after --, where it is one
convert --to docx -- --o => --odd.pdf
convert --to docx -- _ => --odd.pdf B.PDF a.pdf in.pdf sub
CASES
exit $failed

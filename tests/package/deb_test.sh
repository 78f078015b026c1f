#!/usr/bin/env bash
# The Debian package as a user gets it: built twice with cpack (the same bytes both times),
# unpacked into a throw-away root, its control fields and files checked, the unpacked
# quorvane-cli run on an image and on a PDF to DOCX and to XLSX, and lintian without errors.
#   deb_test.sh BUILD_DIR SOURCE_DIR SHARED_DIR
# Readers in pipelines read to the end (no grep -q, no awk exit): with pipefail, a writer ended
# by SIGPIPE would fail the step.
set -euo pipefail
build_dir=$(realpath "$1")
source_dir=$(realpath "$2")
[[ -d $3 ]] || { echo "the shared folder $3 (corpus, tools, schemas) is missing: put it beside the project as ../shared, or configure with -DQUORVANE_SHARED_DIR=FOLDER" >&2; exit 1; }
shared_dir=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

version=$(sed -n 's/^project(Quorvane VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
deb_name=quorvane_${version}_$(dpkg --print-architecture).deb
# Under a strict umask, so that a folder whose mode is left to it shows. The modes of the .deb's
# own ar members follow the umask, so both packagings run under the same one.
for copy in first second; do
    (umask 077 && cpack --config "$build_dir/CPackConfig.cmake" -B "$work/$copy") \
        >"$work/$copy.log" 2>&1 || { cat "$work/$copy.log" >&2; fail "cpack failed"; }
    [[ -f $work/$copy/$deb_name ]] || fail "no $deb_name in: $(ls "$work/$copy")"
done
deb=$work/first/$deb_name
cmp "$deb" "$work/second/$deb_name" || fail "two packagings of one build differ"

# Control fields: a native version, the libraries the programs link with, the recommendations.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == quorvane ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
depends=" $(field Depends | tr -d ' ') "
depends=${depends//,/ }
recommends=$(field Recommends)
for wanted in 'libreoffice-writer-nogui | libreoffice-writer' \
    'libreoffice-calc-nogui | libreoffice-calc' python3-uno fonts-liberation2 fonts-crosextra-carlito \
    fonts-crosextra-caladea fonts-dejavu-core tesseract-ocr-eng; do
    [[ ", $recommends, " == *", $wanted, "* ]] || fail "Recommends lacks $wanted: $recommends"
done

# Exactly these files, nothing of the build tree.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort >"$work/files"
sort >"$work/expected_files" <<'FILES'
./usr/bin/quorvane
./usr/bin/quorvane-cli
./usr/share/applications/quorvane.desktop
./usr/share/bash-completion/completions/quorvane-cli
./usr/share/doc/quorvane/changelog.gz
./usr/share/doc/quorvane/copyright
./usr/share/icons/hicolor/scalable/apps/quorvane.svg
./usr/share/man/man1/quorvane-cli.1.gz
./usr/share/man/man1/quorvane.1.gz
FILES
diff "$work/expected_files" "$work/files" >&2 || fail "the package's files differ (< expected, > found)"
dpkg-deb -c "$deb" | awk '$2 != "root/root" || ($1 != "drwxr-xr-x" && $1 != "-rw-r--r--" &&
    !($1 == "-rwxr-xr-x" && $6 ~ /^\.\/usr\/bin\//)) {print $1, $2, $6}' >"$work/modes"
[[ ! -s $work/modes ]] || fail "owners or modes other than Debian's: $(cat "$work/modes")"

root=$work/root
dpkg -x "$deb" "$root"
for file in "$root"/usr/share/man/man1/*.gz "$root"/usr/share/doc/quorvane/changelog.gz; do
    zcat "$file" >"${file%.gz}.unpacked"
done
if grep -rlaF -e "$build_dir" -e "$source_dir" "$root" >"$work/holders"; then
    fail "files hold a path of the build: $(cat "$work/holders")"
fi

# A library is installed and comes from a package that Depends names.
depends_on() { # soname, who needs it
    local library owner
    library=$(ldconfig -p | awk -v so="$1" '$1 == so && !found {print $NF; found = 1}')
    [[ -n $library ]] || fail "$2 needs $1, which is not installed"
    owner=$(dpkg -S "$(realpath "$library")" 2>/dev/null || dpkg -S "$library")
    owner=${owner%%:*}
    [[ $depends == *" $owner("* || $depends == *" $owner "* ]] ||
        fail "$2 needs $1 of $owner, which Depends lacks: $(field Depends)"
}

for program in quorvane quorvane-cli; do
    binary=$root/usr/bin/$program
    readelf -d "$binary" >"$work/dynamic"
    ! grep -E 'RPATH|RUNPATH' "$work/dynamic" >&2 || fail "$program has a run path"
    ! readelf -S "$binary" | grep -F .symtab >/dev/null || fail "$program is not stripped"
    # Every library it links with comes from a package that Depends names.
    for soname in $(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' "$work/dynamic"); do
        depends_on "$soname" "$program"
    done
done
# So do those that the engine opens by name when a conversion first needs them.
[[ -s $build_dir/opened-libraries.txt ]] || fail "no $build_dir/opened-libraries.txt"
while read -r soname; do
    depends_on "$soname" "the engine"
done <"$build_dir/opened-libraries.txt"

# The unpacked programs at work (--ocr with the data of tesseract-ocr-eng, which the build
# machine has as the package recommends).
cli=$root/usr/bin/quorvane-cli
[[ $("$cli" --version) == "Quorvane $version" ]] || fail "--version: $("$cli" --version)"
mkdir "$work/in" "$work/out"
/usr/bin/python3 - "$work/in/pixels.png" <<'PNG'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + b"".join(bytes((x * 30, y * 30, 128)) for x in range(8)) for y in range(8))
with open(sys.argv[1], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 2, 0, 0, 0))
              + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PNG
cp "$shared_dir/corpus/pdf/issue-140-example.pdf" "$work/in/claims.pdf"
"$cli" convert --to pdf --out "$work/out" "$work/in/pixels.png" >/dev/null
pdfinfo "$work/out/pixels.pdf" | grep -E '^Pages: +1$' >/dev/null || fail "pixels.pdf is not a one-page PDF"
"$cli" convert --to docx --out "$work/out" "$work/in/claims.pdf" >/dev/null
"$cli" convert --to xlsx --out "$work/out" "$work/in/claims.pdf" >/dev/null
/usr/bin/python3 - "$work/out/claims.docx" "$work/out/claims.xlsx" <<'CHECK'
import sys, docx, openpyxl
paragraphs = [p.text for p in docx.Document(sys.argv[1]).paragraphs]
assert any("LILYS 40% SLTD ALMND CHOC" in p for p in paragraphs), paragraphs
sheet = openpyxl.load_workbook(sys.argv[2])["PDF Extract"]
cells = [c for row in sheet.iter_rows(values_only=True) for c in row if c is not None]
assert cells[0] == "Page 1" and "0085648100305" in cells, cells[:20]
CHECK
# A scan of the same page (a picture, no text layer): with --ocr its text follows its picture.
mutool draw -q -r 200 -c gray -o "$work/in/scan.png" "$work/in/claims.pdf" 1
"$cli" convert --to pdf --out "$work/in" "$work/in/scan.png" >/dev/null
"$cli" convert --ocr --to docx --out "$work/out" "$work/in/scan.pdf" >/dev/null
/usr/bin/python3 - "$work/out/scan.docx" <<'CHECK'
import sys, docx
document = docx.Document(sys.argv[1])
paragraphs = [p.text for p in document.paragraphs]
assert len(document.inline_shapes) == 1 and paragraphs[0] == "", paragraphs[:3]
assert any("LILYS 40% SLTD ALMND CHOC" in p for p in paragraphs[1:]), paragraphs
CHECK

# The manual pages render without a complaint, and the completion registers itself.
for page in "$root"/usr/share/man/man1/*.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "$(basename "$page"): $warnings"
done
bash -c 'source "$1" && complete -p quorvane-cli' _ \
    "$root/usr/share/bash-completion/completions/quorvane-cli" | grep _quorvane_cli >/dev/null ||
    fail "the completion does not register itself"

lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

#!/usr/bin/env bash
# A destination on a small tmpfs, full and then read-only: every converter's failure says the
# system's reason and names the output, exits 1, and leaves nothing in the destination.
#   full_disk_test.sh CLI SHARED_DIR [office]
# Mounting needs root; without it the test is skipped (exit 77).
set -uo pipefail
cli=$1
shared=$2
with_office=${3:-}

work=$(mktemp -d)
disk=$work/disk
mkdir -p "$disk"
cleanup() {
    umount "$disk" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
if ! mount -t tmpfs -o size=256k tmpfs "$disk" 2>/dev/null; then
    echo "cannot mount a tmpfs (needs root): skipped"
    exit 77
fi

# An image whose PDF is larger than the disk: 1000 x 1000 pixels of noise, as a PNG.
python3 - "$work/noise.png" <<'PY'
import random, struct, sys, zlib
width = height = 1000
random.seed(1)
rows = b"".join(b"\0" + random.randbytes(width * 3) for _ in range(height))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(sys.argv[1], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
              + chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))
PY
pdf=$shared/corpus/pdf/nics-background-checks-2015-11.pdf
cases=("pdf $work/noise.png noise.pdf" "docx $pdf nics-background-checks-2015-11.docx"
       "xlsx $pdf nics-background-checks-2015-11.xlsx")
[[ $with_office == office ]] && cases=("pdf $shared/corpus/office/Word95.doc Word95.pdf")

failures=0
expect() { # reason target input output [message]
    local reason=$1 target=$2 input=$3 output=$4 err status left
    local message=${5:-"Cannot write $disk/$output: $reason"}
    err=$("$cli" convert --to "$target" --out "$disk" "$input" 2>&1 >/dev/null)
    status=$?
    left=$(find "$disk" -mindepth 1 ! -name .filler -printf '%f ')
    if [[ $status -ne 1 || $err != *"$message"* || -n $left ]]; then
        echo "FAIL ($reason) $target $input: exit $status, left [$left], said: $err"
        failures=$((failures + 1))
    else
        echo "ok ($reason) $output: ${err##*$'\n'}"
    fi
}

# Full: a filler takes every block.
head -c 1M /dev/zero >"$disk/.filler" 2>/dev/null
for c in "${cases[@]}"; do
    read -r target input output <<<"$c"
    expect "No space left on device" "$target" "$input" "$output"
done

# Read-only: the destination is refused before any conversion starts.
rm -f "$disk/.filler"
mount -o remount,ro "$disk"
for c in "${cases[@]}"; do
    read -r target input output <<<"$c"
    expect "Read-only file system" "$target" "$input" "$output" \
        "FileError: The destination folder $disk cannot be written: Read-only file system"
done
exit $((failures > 0))

#!/bin/sh
# Extracts every PDF of the shared corpus with quorvane-cli and scores the page text against the
# expected results; fails when the text-line F1 (pooled over all pages) is below the floor.
# usage: corpus_line_f1.sh QUORVANE_CLI SHARED_DIR FLOOR_PERCENT
set -eu
cli=$1 shared=$2 floor=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for pdf in "$shared"/corpus/pdf/*.pdf; do
    name=$(basename "$pdf" .pdf)
    "$cli" extract "$pdf" >"$out/$name.json"
done
/usr/bin/python3 "$shared/tools/score-extraction" "$shared/corpus/pdf/expected" "$out" \
    --json "$out/score.json" --quiet >/dev/null
/usr/bin/python3 - "$out/score.json" "$floor" <<'PY'
import json, sys
score = 100 * json.load(open(sys.argv[1]))["overall"]["line_f1"]
print(f"lineF1 (micro) {score:.1f}")
sys.exit(0 if score >= float(sys.argv[2]) else 1)
PY

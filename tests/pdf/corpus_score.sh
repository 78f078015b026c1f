#!/bin/sh
# Extracts every PDF of the shared corpus with quorvane-cli and scores it against the expected
# results, pooled over all pages.
#   lines:  fails when the text-line F1 is below the floor;
#   tables: fails unless the table count is right on every page without tables and on all but at
#           most one page with tables, and the cells that match (lenient) reach the floor.
# usage: corpus_score.sh QUORVANE_CLI SHARED_DIR lines|tables FLOOR_PERCENT
set -eu
cli=$1 shared=$2 measure=$3 floor=$4
[ -d "$shared" ] || { echo "the shared folder $shared (corpus, tools, schemas) is missing: put it beside the project as ../shared, or configure with -DQUORVANE_SHARED_DIR=FOLDER" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for pdf in "$shared"/corpus/pdf/*.pdf; do
    name=$(basename "$pdf" .pdf)
    "$cli" extract "$pdf" >"$out/$name.json"
done
/usr/bin/python3 "$shared/tools/score-extraction" "$shared/corpus/pdf/expected" "$out" \
    --json "$out/score.json" --quiet >/dev/null
/usr/bin/python3 - "$out/score.json" "$measure" "$floor" <<'PY'
import json, sys
score, measure, floor = json.load(open(sys.argv[1])), sys.argv[2], float(sys.argv[3])
if measure == "lines":
    lines = 100 * score["overall"]["line_f1"]
    print(f"lineF1 (micro) {lines:.1f}")
    ok = lines >= floor
else:
    t, cells = score["totals"], 100 * score["overall"]["cell_match_lenient"]
    print(f"table count right on {t['count_match_with_tables']} of {t['pages_ref_tables']} pages "
          f"with tables, {t['count_match_no_tables']} of {t['pages_no_ref_tables']} without; "
          f"cellL (micro) {cells:.1f}")
    ok = (t["count_match_with_tables"] >= t["pages_ref_tables"] - 1
          and t["count_match_no_tables"] == t["pages_no_ref_tables"]
          and cells >= floor)
sys.exit(0 if ok else 1)
PY

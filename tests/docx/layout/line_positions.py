"""Compares where the text lines stand in two PDFs, page by page:
    line_positions.py SOURCE.pdf REDRAWN.pdf [TOLERANCE]
Prints JSON: the page counts, and the share of the source's lines that the other PDF has on the
same page with the same text, their left edge and top within TOLERANCE points (default 6)."""
import json
import re
import subprocess
import sys
from html import unescape


def lines(pdf):
    """Per page, the lines as (text, left, top), from pdftotext's bounding boxes."""
    html = subprocess.run(["pdftotext", "-bbox-layout", pdf, "-"], check=True,
                          capture_output=True, text=True).stdout
    pages = []
    for page in re.findall(r"<page .*?</page>", html, re.S):
        found = []
        for line in re.findall(r"<line (.*?)>(.*?)</line>", page, re.S):
            box = dict(re.findall(r'(\w+)="([\d.]+)"', line[0]))
            words = re.findall(r"<word [^>]*>(.*?)</word>", line[1], re.S)
            found.append((" ".join(unescape(w) for w in words), float(box["xMin"]),
                          float(box["yMin"])))
        pages.append(found)
    return pages


def main():
    source, redrawn = lines(sys.argv[1]), lines(sys.argv[2])
    tolerance = float(sys.argv[3]) if len(sys.argv) > 3 else 6
    total = near = 0
    for number, page in enumerate(source):
        other = redrawn[number] if number < len(redrawn) else []
        for text, left, top in page:
            total += 1
            near += any(t == text and abs(l - left) <= tolerance and abs(y - top) <= tolerance
                        for t, l, y in other)
    print(json.dumps({"source_pages": len(source), "pages": len(redrawn),
                      "lines_in_place": round(near / total, 4) if total else 1.0}))


if __name__ == "__main__":
    main()

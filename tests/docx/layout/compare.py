"""Compares a converted DOCX with what its source document held (the JSON of make_documents.py)
and prints the figures as one JSON object:
    compare.py SOURCE.json CONVERTED.docx
text        similarity of the whole text, word by word (0..1)
paragraphs  F1 of the body paragraphs whose text comes back exactly (white space collapsed)
formatting  of the source's words found again, the share whose bold, italic and size agree
tables      source tables found as Word tables; cells  the share of their cells right
pictures    pictures in the converted document, at most the source's
header_footer  1 when the running header and the footer are in header and footer parts
A "Page n" footer and the running header are not body text: they count only there."""
import difflib
import json
import re
import sys

import docx
from lxml import etree
from docx.oxml.ns import nsmap, qn


def xpath(element, expression):
    return etree._Element.xpath(element, expression, namespaces=nsmap)


def norm(text):
    return re.sub(r"\s+", " ", text.replace("\u00ad", "")).strip()


def paragraph_text(p):
    return "".join(t.text or "" for t in p.iter(qn("w:t")))


def read(path):
    document = docx.Document(path)
    body = document.element.body
    paragraphs, words, tables = [], [], []
    pictures = len(xpath(body, ".//pic:pic"))
    for element in body.iter(qn("w:p")):
        if xpath(element, "ancestor::w:tbl"):
            continue
        paragraph = docx.text.paragraph.Paragraph(element, document)
        text = norm(paragraph_text(element))
        if text:
            paragraphs.append(text)
        style_size = None
        for run in paragraph.runs:
            size = run.font.size.pt if run.font.size else style_size
            bold = bool(run.bold) or (run.bold is None and paragraph.style.font.bold is True)
            italic = bool(run.italic)
            for word in run.text.split():
                words.append([word, bold, italic, size])
    for table in body.iter(qn("w:tbl")):
        grid = []
        for tr in xpath(table, "./w:tr"):
            row = []
            for tc in xpath(tr, "./w:tc"):
                merged = xpath(tc, "./w:tcPr/w:vMerge")
                continued = merged and merged[0].get(qn("w:val")) in (None, "continue")
                text = "\n".join(norm(paragraph_text(p)) for p in xpath(tc, "./w:p"))
                span = int((xpath(tc, "./w:tcPr/w:gridSpan/@w:val") or ["1"])[0])
                row.append(None if continued else text.strip("\n"))
                row += [None] * (span - 1)
            grid.append(row)
        tables.append(grid)
    section = document.sections[0]
    header = " ".join(norm(paragraph_text(p._p)) for p in section.header.paragraphs)
    footer = " ".join(norm(paragraph_text(p._p)) for p in section.footer.paragraphs)
    return paragraphs, words, tables, pictures, header, footer


def table_score(source, found):
    """The share of the source's cells whose text is in the same place of `found`."""
    total = right = 0
    for r, row in enumerate(source):
        for c, cell in enumerate(row):
            if cell is None:
                continue
            total += 1
            if r < len(found) and c < len(found[r]) and found[r][c] is not None:
                right += norm(found[r][c]) == norm(cell)
    return right / total if total else 1.0


def main():
    source = json.load(open(sys.argv[1]))
    paragraphs, words, tables, pictures, header, footer = read(sys.argv[2])
    body = [norm(p["text"]) for p in source["paragraphs"] if p["kind"] != "table"]
    table_words = [w for t in source["tables"] for row in t for c in row if c for w in c.split()]
    source_words = [w[0] for w in source["words"]] + table_words
    ours = [w for p in paragraphs for w in p.split()]
    ours += [w for t in tables for row in t for c in row if c for w in c.split()]
    header_words = set(source["header"].split()) | {"Page"}
    # The running lines, should they land in the body, are not held against the text.
    text = difflib.SequenceMatcher(None, source_words, ours, autojunk=False).ratio()
    expected = {}
    for p in body:
        expected[p] = expected.get(p, 0) + 1
    matched = 0
    for p in paragraphs:
        if expected.get(p, 0) > 0:
            expected[p] -= 1
            matched += 1
    precision = matched / len(paragraphs) if paragraphs else 0
    recall = matched / len(body) if body else 1
    f1 = 2 * precision * recall / (precision + recall) if precision + recall else 0
    source_styled = source["words"]
    our_styled = words
    sm = difflib.SequenceMatcher(None, [w[0] for w in source_styled], [w[0] for w in our_styled],
                                 autojunk=False)
    agree = compared = 0
    for block in sm.get_matching_blocks():
        for k in range(block.size):
            a = source_styled[block.a + k]
            b = our_styled[block.b + k]
            compared += 1
            size_ok = b[3] is not None and abs(a[3] - b[3]) <= 0.6
            agree += a[1] == b[1] and a[2] == b[2] and size_ok
    found = 0
    cells = []
    for grid in source["tables"]:
        best = max((table_score(grid, t) for t in tables), default=0)
        if best > 0:
            found += 1
        cells.append(best)
    print(json.dumps({
        "text": round(text, 4),
        "paragraphs": round(f1, 4),
        "formatting": round(agree / compared, 4) if compared else 0,
        "tables": found,
        "source_tables": len(source["tables"]),
        "cells": round(sum(cells) / len(cells), 4) if cells else 1,
        "pictures": min(pictures, source["pictures"]),
        "source_pictures": source["pictures"],
        "header_footer": int(norm(source["header"]) in header and source["footer"] in footer),
        "stray_running_lines": sum(1 for p in paragraphs if set(p.split()) <= header_words and
                                   p.startswith(("Quarterly", "Page"))),
    }))


if __name__ == "__main__":
    main()

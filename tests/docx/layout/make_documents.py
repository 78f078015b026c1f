"""Writes Word documents of known structure and, beside each, what it holds as JSON:
    make_documents.py OUTDIR COUNT [FIRST]
Each document mixes the things a report has: headings, paragraphs that wrap over several lines
with bold and italic words, body sizes from 9 to 12 pt and headings up to 24 pt, bulleted and
numbered lists, a ruled table with a merged header cell and a cell of two lines, a picture, a
two-column section, a running header and a "Page n" footer, on A4 or Letter. The same number
gives the same document."""
import json
import random
import struct
import sys
import zlib
from pathlib import Path

import docx
from docx.enum.section import WD_SECTION
from docx.oxml import OxmlElement
from docx.oxml.ns import qn
from docx.shared import Mm, Pt, RGBColor

WORDS = ("annual report budget figure region growth market sales review quarter cost value "
         "plan result income service network customer product energy water system policy "
         "office staff project measure target level share price demand supply survey").split()


def png(width, height, seed):
    rows = b""
    for y in range(height):
        rows += b"\0" + bytes(((x * 7 + y * 3 + seed * 40) % 256, (y * 5) % 256, (x * 2) % 256)
                              [c] for x in range(width) for c in range(3))
    chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data +
                                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def sentence(rng, words):
    text = " ".join(rng.choice(WORDS) for _ in range(words))
    return text[0].upper() + text[1:] + "."


def add_page_field(paragraph):
    run = paragraph.add_run()
    begin = OxmlElement("w:fldChar")
    begin.set(qn("w:fldCharType"), "begin")
    instr = OxmlElement("w:instrText")
    instr.set(qn("xml:space"), "preserve")
    instr.text = " PAGE "
    end = OxmlElement("w:fldChar")
    end.set(qn("w:fldCharType"), "end")
    run._r.append(begin)
    run._r.append(instr)
    run._r.append(end)


class Recorder:
    """The document and what it is meant to hold."""

    def __init__(self, document, body_size, font):
        self.document = document
        self.body_size = body_size
        self.font = font
        self.paragraphs = []  # {"text", "kind"}
        self.words = []  # [text, bold, italic, size]
        self.tables = []
        self.pictures = 0

    def heading(self, text, level):
        size = {1: 24, 2: 16, 3: 13}[level]
        paragraph = self.document.add_paragraph()
        paragraph.style = self.document.styles[f"Heading {level}"]
        run = paragraph.add_run(text)
        run.font.size = Pt(size)
        run.font.bold = True
        run.font.name = self.font
        run.font.color.rgb = RGBColor(0, 0, 0)
        self.paragraphs.append({"text": text, "kind": f"heading{level}"})
        self.words += [[w, True, False, size] for w in text.split()]

    def paragraph(self, pieces, kind="body", style=None):
        """pieces: (text, bold, italic)"""
        paragraph = self.document.add_paragraph(style=style)
        for text, bold, italic in pieces:
            run = paragraph.add_run(text)
            run.font.bold = bold
            run.font.italic = italic
            run.font.size = Pt(self.body_size)
            run.font.name = self.font
            self.words += [[w, bold, italic, self.body_size] for w in text.split()]
        self.paragraphs.append({"text": "".join(p[0] for p in pieces), "kind": kind})
        return paragraph

    def body(self, rng, sentences):
        pieces = []
        for i in range(sentences):
            text = sentence(rng, rng.randint(8, 16))
            style = rng.random()
            bold, italic = style < 0.15, 0.15 <= style < 0.3
            pieces.append((text + (" " if i + 1 < sentences else ""), bold, italic))
        self.paragraph(pieces)

    def table(self, rng):
        columns = rng.randint(3, 4)
        rows = rng.randint(3, 6)
        table = self.document.add_table(rows=rows + 1, cols=columns)
        table.style = "Table Grid"
        grid = [["" for _ in range(columns)] for _ in range(rows + 1)]
        merged = table.cell(0, 1).merge(table.cell(0, 2))
        merged.text = "Merged head"
        grid[0][1] = "Merged head"
        grid[0][2] = None
        table.cell(0, 0).text = "Item"
        grid[0][0] = "Item"
        if columns == 4:
            table.cell(0, 3).text = "Note"
            grid[0][3] = "Note"
        for r in range(1, rows + 1):
            for c in range(columns):
                if c == 0:
                    text = rng.choice(WORDS).capitalize() + f" {r}"
                elif r == 1 and c == columns - 1:
                    text = "first line\nsecond line"
                else:
                    text = f"{rng.randint(10, 9999):,}"
                cell = table.cell(r, c)
                lines = text.split("\n")
                cell.text = lines[0]
                for line in lines[1:]:
                    cell.add_paragraph(line)
                grid[r][c] = text
        for row in table.rows:
            for cell in row.cells:
                for p in cell.paragraphs:
                    for run in p.runs:
                        run.font.size = Pt(self.body_size)
                        run.font.name = self.font
        self.tables.append(grid)
        self.paragraphs.append({"text": "", "kind": "table"})

    def picture(self, path, width_mm):
        self.document.add_picture(str(path), width=Mm(width_mm))
        self.pictures += 1


def make(index, out):
    rng = random.Random(index)
    document = docx.Document()
    a4 = index % 2 == 0
    section = document.sections[0]
    if a4:
        section.page_width, section.page_height = Mm(210), Mm(297)
    else:
        section.page_width, section.page_height = Mm(215.9), Mm(279.4)
    section.left_margin = section.right_margin = Mm(rng.choice([20, 25]))
    section.top_margin = section.bottom_margin = Mm(25)
    font = rng.choice(["Liberation Serif", "Liberation Sans"])
    body_size = rng.choice([9, 10, 11, 12])
    normal = document.styles["Normal"]
    normal.font.name = font
    normal.font.size = Pt(body_size)
    normal.paragraph_format.space_after = Pt(6)
    record = Recorder(document, body_size, font)

    header_text = f"Quarterly review {index}"
    section.header.paragraphs[0].text = header_text
    footer = section.footer.paragraphs[0]
    footer.text = "Page "
    add_page_field(footer)

    record.heading(f"Report number {index}", 1)
    for _ in range(rng.randint(2, 3)):
        record.body(rng, rng.randint(3, 5))
    record.heading("Main points", 2)
    for _ in range(3):
        record.paragraph([(sentence(rng, rng.randint(4, 8)), False, False)], "bullet",
                         "List Bullet")
    record.body(rng, 2)
    for _ in range(3):
        record.paragraph([(sentence(rng, rng.randint(4, 8)), False, False)], "number",
                         "List Number")
    record.heading("Figures", 2)
    record.body(rng, 2)
    record.table(rng)
    record.body(rng, rng.randint(2, 4))
    picture = out / f"picture{index}.png"
    picture.write_bytes(png(64, 40, index))
    record.picture(picture, rng.choice([60, 80]))
    record.body(rng, 3)
    if index % 3 == 0:
        two = document.add_section(WD_SECTION.CONTINUOUS)
        cols = two._sectPr.xpath("./w:cols")
        columns = cols[0] if cols else OxmlElement("w:cols")
        columns.set(qn("w:num"), "2")
        columns.set(qn("w:space"), "708")
        if not cols:
            two._sectPr.append(columns)
        record.heading("Two columns", 3)
        for _ in range(4):
            record.body(rng, 3)
    for _ in range(rng.randint(1, 3)):
        record.body(rng, rng.randint(3, 6))
    name = f"doc{index:02d}"
    document.save(str(out / f"{name}.docx"))
    picture.unlink()
    (out / f"{name}.json").write_text(json.dumps({
        "paragraphs": record.paragraphs,
        "words": record.words,
        "tables": record.tables,
        "pictures": record.pictures,
        "header": header_text,
        "footer": "Page",
    }))


def main():
    out = Path(sys.argv[1])
    count = int(sys.argv[2])
    first = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    out.mkdir(parents=True, exist_ok=True)
    for index in range(first, first + count):
        make(index, out)


if __name__ == "__main__":
    main()

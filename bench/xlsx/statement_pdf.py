#!/usr/bin/python3
"""Writes a bank statement of PAGES pages (50 rows each, no rules) as a PDF, for the layout
mode's memory and time: bench/xlsx/statement_pdf.py PAGES OUT.pdf"""
import sys

pages, out = int(sys.argv[1]), sys.argv[2]


def right(x1, y, text):
    width = sum(0.556 if c.isdigit() else 0.278 if c in ".,-" else 0.5 for c in text) * 9
    return f"BT /F1 9 Tf {x1 - width:.2f} {y:.2f} Td ({text}) Tj ET\n"


contents = []
balance = 1000.0
for p in range(pages):
    c = f"BT /F1 12 Tf 56 800 Td (Statement page {p + 1}) Tj ET\n"
    y = 770
    c += "BT /F1 9 Tf 56 770 Td (Date) Tj ET BT /F1 9 Tf 130 770 Td (Description) Tj ET\n"
    c += right(420, y, "Amount") + right(520, y, "Balance")
    for r in range(50):
        y -= 14
        amount = ((p * 50 + r) * 37 % 700 - 350) / 1.7
        balance += amount
        c += f"BT /F1 9 Tf 56 {y:.2f} Td (2024-{(p % 12) + 1:02d}-{r % 28 + 1:02d}) Tj ET\n"
        c += f"BT /F1 9 Tf 130 {y:.2f} Td (Payment {p * 50 + r}) Tj ET\n"
        c += right(420, y, f"{amount:,.2f}") + right(520, y, f"{balance:,.2f}")
    contents.append(c)
objs = ["<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + " ".join(f"{4 + 2 * i} 0 R" for i in range(pages)) +
        f"] /Count {pages} >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
for i, c in enumerate(contents):
    objs.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font "
                f"<< /F1 3 0 R >> >> /Contents {5 + 2 * i} 0 R >>")
    objs.append(f"<< /Length {len(c)} >>\nstream\n{c}endstream")
pdf = "%PDF-1.4\n"
offsets = []
for i, o in enumerate(objs):
    offsets.append(len(pdf))
    pdf += f"{i + 1} 0 obj\n{o}\nendobj\n"
xref = len(pdf)
pdf += f"xref\n0 {len(objs) + 1}\n0000000000 65535 f \n" + "".join(
    f"{o:010d} 00000 n \n" for o in offsets)
pdf += f"trailer\n<< /Size {len(objs) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n"
open(out, "w", encoding="latin-1").write(pdf)

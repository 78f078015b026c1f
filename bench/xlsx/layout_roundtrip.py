#!/usr/bin/python3
"""Round trip of tables through print and back: writes workbooks of the kinds people convert
(bank statements, invoices, price lists, reports with subtotals and indented labels, merged
headers, negatives in parentheses, percentages, dates, a table over two pages), each once with
cell borders and once without, prints them to PDF with LibreOffice, converts the PDFs back with
`quorvane-cli convert --layout --to xlsx` and compares the tables cell by cell. The same tables
are also set as borderless tables of a Word document (numbers written out as the workbook shows
them, right-aligned) and printed by LibreOffice Writer: a second producer, which pads and aligns
cells its own way.

    bench/xlsx/layout_roundtrip.py [--check] QUORVANE_CLI [WORK_DIR]

With --check (as the test suite runs it) the exit status is 1 when a total falls below what
the layout mode reaches today: 0.99 of the cells with borders, 0.98 without, 0.95 in Writer.

Prints per kind and in total: the cells recovered (the cell's value found in its column of the
matching row), the rows exact (every cell of the row recovered), and the numbers stored as
numbers (a numeric source cell that comes back as the same number), for the unruled (no
borders), the ruled (borders) and the Writer variants. Rows are matched by their first cell's
text in order. Then the time each document's conversion takes (the `seconds` of `--report`,
one document after another with `--jobs 1`), with --layout and without, in turn twice.
"""
import datetime
import os
import random
import shutil
import subprocess
import sys
import tempfile

import docx
import docx.enum.text
import docx.shared
import json
import openpyxl
from openpyxl.styles import Border, Font, Side, Alignment

args = [a for a in sys.argv[1:] if a != "--check"]
check = len(args) < len(sys.argv) - 1
cli = args[0]
work = args[1] if len(args) > 1 else tempfile.mkdtemp(prefix="layout-bench-")
if len(args) == 1:
    import atexit

    atexit.register(shutil.rmtree, work, True)
os.makedirs(work, exist_ok=True)
thin = Side(style="thin")
box = Border(left=thin, right=thin, top=thin, bottom=thin)


def statement(rnd, rows=24):
    head = [["Account statement"], ["Account 4711 0815 22"], []]
    table = [["Date", "Description", "Amount", "Balance"]]
    balance = 1000.0
    day = datetime.date(2024, 3, 1)
    for i in range(rows):
        amount = round(rnd.uniform(-400, 300), 2)
        balance = round(balance + amount, 2)
        table.append([day + datetime.timedelta(days=i), rnd.choice(
            ["Card payment", "Transfer", "Salary", "Rent", "Groceries", "Fuel"]), amount, balance])
    return head, table, {2: "#,##0.00", 3: "#,##0.00", 0: "yyyy-mm-dd"}, []


def invoice(rnd):
    head = [["Invoice 2024-117"], ["Customer: Example Ltd"], []]
    table = [["Item", "Qty", "Unit price", "Total"]]
    total = 0
    for name in ["Bolts", "Nuts", "Washers", "Brackets", "Hinges", "Screws"][: rnd.randint(4, 6)]:
        qty = rnd.randint(1, 40)
        price = round(rnd.uniform(0.1, 30), 2)
        table.append([name, qty, price, round(qty * price, 2)])
        total += round(qty * price, 2)
    table.append(["Total", None, None, round(total, 2)])
    return head, table, {2: "$#,##0.00", 3: "$#,##0.00"}, [["Payable within 30 days."]]


def price_list(rnd):
    table = [["Code", "Product", "Price", "Discount"]]
    for i in range(rnd.randint(10, 16)):
        table.append([f"P-{100 + i}", rnd.choice(["Chair", "Desk", "Lamp", "Shelf", "Cabinet"]) +
                      f" {i}", round(rnd.uniform(10, 900), 2), rnd.choice([0, 0.05, 0.1, 0.15])])
    return [["Price list 2024"], []], table, {2: "#,##0.00", 3: "0%"}, []


def report(rnd):
    table = [["Department", "2023", "2024", "Change"]]
    for group in ["Operations", "Sales"]:
        table.append([group, None, None, None])
        s23 = s24 = 0
        for sub in ["Staff", "Travel", "Equipment"]:
            a, b = round(rnd.uniform(1000, 90000), 2), round(rnd.uniform(1000, 90000), 2)
            s23 += a
            s24 += b
            table.append(["  " + sub, a, b, round((b - a) / a, 3)])
        table.append(["Subtotal " + group, round(s23, 2), round(s24, 2),
                      round((s24 - s23) / s23, 3)])
    return [["Annual report"], ["Figures in EUR"], []], table, {
        1: "#,##0.00;(#,##0.00)", 2: "#,##0.00;(#,##0.00)", 3: "0.0%"}, [["Unaudited."]]


def merged_header(rnd):
    table = [["Region", "Revenue", None, "Cost", None], [None, "2023", "2024", "2023", "2024"]]
    for region in ["North", "South", "East", "West", "Central"]:
        table.append([region] + [round(rnd.uniform(-5000, 50000), 0) for _ in range(4)])
    return [["Regional figures"], []], table, {1: "#,##0;(#,##0)", 2: "#,##0;(#,##0)",
                                                3: "#,##0;(#,##0)", 4: "#,##0;(#,##0)"}, []


kinds = {"statement": statement, "invoice": invoice, "price list": price_list,
         "report": report, "merged header": merged_header,
         "two-page statement": lambda rnd: statement(rnd, 70)}


def write_workbook(path, head, table, formats, tail, borders):
    wb = openpyxl.Workbook()
    ws = wb.active
    r = 1
    for line in head:
        for c, v in enumerate(line):
            ws.cell(r, c + 1, v)
        r += 1
    first = r
    for i, row in enumerate(table):
        for c, v in enumerate(row):
            cell = ws.cell(r, c + 1, v.strip() if isinstance(v, str) else v)
            if isinstance(v, str) and v.startswith("  "):
                cell.alignment = Alignment(indent=1)
            if c in formats and not isinstance(v, str) and v is not None:
                cell.number_format = formats[c]
            if i == 0 or (table[0][1] == "Revenue" and i == 1):
                cell.font = Font(bold=True)
            if borders:
                cell.border = box
        r += 1
    if table[0][1] == "Revenue":
        ws.merge_cells(start_row=first, start_column=2, end_row=first, end_column=3)
        ws.merge_cells(start_row=first, start_column=4, end_row=first, end_column=5)
    r += 1
    for line in tail:
        ws.cell(r, 1, line[0])
        r += 1
    # Column A fits its longest label: a label cut off in print is not in the PDF at all.
    for col, width in zip("ABCDE", [20, 18, 14, 14, 14]):
        ws.column_dimensions[col].width = width
    ws.print_title_rows = f"{first}:{first}"
    wb.save(path)


def shown(value, fmt):
    """The text a workbook shows for a value in the number formats used above."""
    if isinstance(value, datetime.date):
        return value.isoformat()
    if fmt is None:
        return str(value)
    currency = "$" if fmt.startswith("$") else ""
    if fmt.endswith("%"):
        places = len(fmt.split(".")[1]) - 1 if "." in fmt else 0
        return f"{value * 100:.{places}f}%"
    places = len(fmt.split(";")[0].split(".")[1]) if "." in fmt else 0
    text = f"{abs(value):,.{places}f}" if "," in fmt else f"{abs(value):.{places}f}"
    if value < 0:
        return f"({currency}{text})" if ";(" in fmt else f"-{currency}{text}"
    return currency + text


def write_document(path, head, table, formats, tail):
    doc = docx.Document()
    for line in head:
        if line:
            doc.add_paragraph(str(line[0]))
    columns = max(len(r) for r in table)
    grid = doc.add_table(rows=len(table), cols=columns)
    merged = table[0][1] == "Revenue"
    for i, row in enumerate(table):
        for c, v in enumerate(row):
            if v is None:
                continue
            paragraph = grid.cell(i, c).paragraphs[0]
            number = not isinstance(v, str)
            run = paragraph.add_run(shown(v, formats.get(c)) if number else v.strip())
            run.bold = i == 0 or (merged and i == 1)
            if number:
                paragraph.alignment = docx.enum.text.WD_ALIGN_PARAGRAPH.RIGHT
            if isinstance(v, str) and v.startswith("  "):
                paragraph.paragraph_format.left_indent = docx.shared.Pt(8)
    if merged:
        grid.cell(0, 1).merge(grid.cell(0, 2))
        grid.cell(0, 3).merge(grid.cell(0, 4))
    for line in tail:
        doc.add_paragraph(line[0])
    doc.save(path)


def expected_rows(head, table, tail):
    rows = [r for r in head if r] + [[None if v is None else (v.strip() if isinstance(v, str) else v)
                                      for v in row] for row in table] + tail
    return [r for r in rows if any(v is not None for v in r)]


def same(a, b):
    if isinstance(a, datetime.date) and not isinstance(a, datetime.datetime):
        a = datetime.datetime(a.year, a.month, a.day)
    if isinstance(a, (int, float)) and isinstance(b, (int, float)) and not isinstance(b, bool):
        return abs(a - b) < 1e-6 * max(1, abs(a))
    if isinstance(a, (int, float)) and isinstance(b, str):
        return False
    return a == b or (isinstance(a, str) and isinstance(b, str) and a.strip() == b.strip())


def score(expected, sheet):
    rows = [[c.value for c in row] for row in sheet.iter_rows()]
    rows = [r for r in rows if any(v is not None for v in r) and not (
        isinstance(r[0], str) and r[0].startswith("Page ") and all(v is None for v in r[1:]))]
    cells = found = exact = numbers = numbers_ok = 0
    at = 0
    for want in expected:
        key = next((v for v in want if v is not None), None)
        match = None
        for k in range(at, len(rows)):
            if any(same(key, v) for v in rows[k]):
                match = k
                break
        got = rows[match] if match is not None else []
        if match is not None:
            at = match + 1
        ok_row = True
        for c, v in enumerate(want):
            if v is None:
                continue
            cells += 1
            hit = c < len(got) and same(v, got[c])
            found += hit
            ok_row = ok_row and hit
            if isinstance(v, (int, float, datetime.date)):
                numbers += 1
                numbers_ok += hit and not isinstance(got[c], str)
        exact += ok_row
    return cells, found, len(expected), exact, numbers, numbers_ok


rnd = random.Random(28)
files = []
for kind, make in kinds.items():
    for n in range(2 if kind != "two-page statement" else 1):
        content = make(rnd)
        for variant in ("unruled", "ruled", "writer"):
            name = f"{kind.replace(' ', '_')}_{n}_{variant}"
            if variant == "writer":
                write_document(os.path.join(work, name + ".docx"), *content)
                source = name + ".docx"
            else:
                write_workbook(os.path.join(work, name + ".xlsx"), *content, variant == "ruled")
                source = name + ".xlsx"
            files.append((kind, variant, name, content, source))
subprocess.run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", work] +
               [os.path.join(work, f[4]) for f in files],
               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
pdfs = [os.path.join(work, f[2] + ".pdf") for f in files]


def convert(layout, out, inputs):
    """Converts the PDFs one after another; returns the seconds of each conversion."""
    os.makedirs(out, exist_ok=True)
    report = os.path.join(out, "report.jsonl")
    if os.path.exists(report):
        os.remove(report)
    subprocess.run([cli, "convert"] + (["--layout"] if layout else []) +
                   ["--to", "xlsx", "--jobs", "1", "--keep-going", "--report", report,
                    "--out", out] + inputs, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(report) as f:
        return [json.loads(line)["seconds"] for line in f]


def timed(inputs, name):
    """Both modes in turn, twice: {layout: [seconds of each document, per round]}."""
    times = {True: [], False: []}
    for layout in (True, False, True, False):
        times[layout].append(convert(layout, os.path.join(work, name + ("" if layout else "-plain")),
                                     inputs))
    return times


def print_times(times, what):
    print(f"seconds per document, {what}, --jobs 1, two rounds in turn:")
    for layout in (True, False):
        for round_times in times[layout]:
            ordered = sorted(round_times)
            print(f"  {'--layout' if layout else 'plain   '}  median {ordered[len(ordered) // 2]:.3f}"
                  f"  max {ordered[-1]:.3f}  sum {sum(ordered):.3f}")
    ratio = sum(sum(r) for r in times[True]) / max(1e-9, sum(sum(r) for r in times[False]))
    print(f"  --layout / plain, summed over both rounds: {ratio:.2f}")


out = os.path.join(work, "back")
times = timed(pdfs, "back")
corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared",
                      "corpus", "pdf")
corpus_pdfs = sorted(os.path.join(corpus, f) for f in os.listdir(corpus) if f.endswith(".pdf")) \
    if os.path.isdir(corpus) else []
corpus_times = timed(corpus_pdfs, "corpus") if corpus_pdfs else None
totals = {}
print(f"{'workbook':34} {'cells':>7} {'rows':>7} {'numbers':>8}")
for kind, variant, name, (head, table, formats, tail), source in files:
    sheet = openpyxl.load_workbook(os.path.join(out, name + ".xlsx")).active
    s = score(expected_rows(head, table, tail), sheet)
    t = totals.setdefault(variant, [0] * 6)
    for i, v in enumerate(s):
        t[i] += v
    print(f"{name:34} {s[1] / s[0]:7.3f} {s[3] / s[2]:7.3f} {s[5] / max(1, s[4]):8.3f}")
for variant, t in totals.items():
    print(f"{variant:8} total: cells {t[1] / t[0]:.3f} "
          f"({t[1]}/{t[0]}), rows exact {t[3] / t[2]:.3f} ({t[3]}/{t[2]}), "
          f"numbers as numbers {t[5] / max(1, t[4]):.3f} ({t[5]}/{t[4]})")
print_times(times, f"the {len(pdfs)} documents above (1 or 2 pages)")
if corpus_times:
    print_times(corpus_times, f"the {len(corpus_pdfs)} PDFs of the real-PDF corpus")
if check:
    floors = {"ruled": 0.99, "unruled": 0.98, "writer": 0.95}
    sys.exit(1 if any(t[1] / t[0] < floors[v] for v, t in totals.items()) else 0)

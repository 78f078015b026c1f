#!/usr/bin/python3
"""Round trip of tables through print and back: writes workbooks of the kinds people convert
(bank statements, invoices, price lists, reports with subtotals and indented labels, merged
headers, negatives in parentheses, percentages, dates, a table over two pages), each once with
cell borders and once without, prints them to PDF with LibreOffice, converts the PDFs back with
`quorvane-cli convert --layout --to xlsx` and compares the tables cell by cell.

    bench/xlsx/layout_roundtrip.py [--check] QUORVANE_CLI [WORK_DIR]

With --check (as the test suite runs it) the exit status is 1 when a total falls below what
the layout mode reaches today: 0.99 of the cells with borders, 0.93 without.

Prints per kind and in total: the cells recovered (the cell's value found in its column of the
matching row), the rows exact (every cell of the row recovered), and the numbers stored as
numbers (a numeric source cell that comes back as the same number), for the unruled (no
borders) and the ruled (borders) variants. Rows are matched by their first cell's text in order.
"""
import datetime
import os
import random
import shutil
import subprocess
import sys
import tempfile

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
    for col, width in zip("ABCDE", [14, 18, 14, 14, 14]):
        ws.column_dimensions[col].width = width
    ws.print_title_rows = f"{first}:{first}"
    wb.save(path)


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
        for borders in (False, True):
            name = f"{kind.replace(' ', '_')}_{n}_{'ruled' if borders else 'unruled'}"
            write_workbook(os.path.join(work, name + ".xlsx"), *content, borders)
            files.append((kind, borders, name, content))
subprocess.run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", work] +
               [os.path.join(work, f[2] + ".xlsx") for f in files],
               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
out = os.path.join(work, "back")
os.makedirs(out, exist_ok=True)
subprocess.run([cli, "convert", "--layout", "--to", "xlsx", "--out", out] +
               [os.path.join(work, f[2] + ".pdf") for f in files], check=True,
               stdout=subprocess.DEVNULL)
totals = {}
print(f"{'workbook':34} {'cells':>7} {'rows':>7} {'numbers':>8}")
for kind, borders, name, (head, table, formats, tail) in files:
    sheet = openpyxl.load_workbook(os.path.join(out, name + ".xlsx")).active
    s = score(expected_rows(head, table, tail), sheet)
    t = totals.setdefault(borders, [0] * 6)
    for i, v in enumerate(s):
        t[i] += v
    print(f"{name:34} {s[1] / s[0]:7.3f} {s[3] / s[2]:7.3f} {s[5] / max(1, s[4]):8.3f}")
for borders, t in totals.items():
    print(f"{'ruled' if borders else 'unruled':8} total: cells {t[1] / t[0]:.3f} "
          f"({t[1]}/{t[0]}), rows exact {t[3] / t[2]:.3f} ({t[3]}/{t[2]}), "
          f"numbers as numbers {t[5] / max(1, t[4]):.3f} ({t[5]}/{t[4]})")
if check:
    floors = {True: 0.99, False: 0.93}
    sys.exit(1 if any(t[1] / t[0] < floors[b] for b, t in totals.items()) else 0)

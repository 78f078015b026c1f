"""Prints what openpyxl reads in an XLSX file: a first line "sheets=<titles joined by |>
rows=<max row of the first sheet>", then one line per cell with a value of the first sheet,
"<cell>|<openpyxl data type>|<value as JSON>". With --unescape the values are first decoded
from the format's _xHHHH_ form, as a spreadsheet application reads them. With --looks each cell
line also gives "|<number format>" and "|bold" for a bold cell, and a last line lists the merged
ranges as "merged=<ranges joined by ,>"."""
import json
import sys

import openpyxl
from openpyxl.utils.escape import unescape

workbook = openpyxl.load_workbook(sys.argv[1])
decode = unescape if "--unescape" in sys.argv[2:] else (lambda value: value)
sheet = workbook.worksheets[0]
print(f"sheets={'|'.join(workbook.sheetnames)} rows={sheet.max_row}")
looks = "--looks" in sys.argv[2:]
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is not None:
            line = f"{cell.coordinate}|{cell.data_type}|{json.dumps(decode(cell.value), ensure_ascii=False, default=str)}"
            if looks:
                line += f"|{cell.number_format}" + ("|bold" if cell.font.b else "")
            print(line)
if looks:
    print("merged=" + ",".join(sorted(str(r) for r in sheet.merged_cells.ranges)))

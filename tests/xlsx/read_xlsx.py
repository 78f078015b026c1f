"""Prints what openpyxl reads in an XLSX file: a first line "sheets=<titles joined by |>
rows=<max row of the first sheet>", then one line per cell with a value of the first sheet,
"<cell>|<openpyxl data type>|<value as JSON>". With --unescape the values are first decoded
from the format's _xHHHH_ form, as a spreadsheet application reads them."""
import json
import sys

import openpyxl
from openpyxl.utils.escape import unescape

workbook = openpyxl.load_workbook(sys.argv[1])
decode = unescape if "--unescape" in sys.argv[2:] else (lambda value: value)
sheet = workbook.worksheets[0]
print(f"sheets={'|'.join(workbook.sheetnames)} rows={sheet.max_row}")
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is not None:
            print(f"{cell.coordinate}|{cell.data_type}|{json.dumps(decode(cell.value), ensure_ascii=False)}")

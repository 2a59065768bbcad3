#!/usr/bin/env python3
"""Prints a workbook as JSON for the export tests: sheet name, size, the first rows' values and
number formats, and the column widths that were set. Usage: read_xlsx.py FILE [ROWS]"""
import datetime
import json
import sys

import openpyxl


def value(v):
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
        return v.isoformat()
    return v


def main():
    path = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    out = {
        "sheets": book.sheetnames,
        "max_row": sheet.max_row,
        "max_col": sheet.max_column,
        "values": [],
        "formats": [],
        "widths": {k: d.width for k, d in sheet.column_dimensions.items() if d.customWidth},
    }
    for row in sheet.iter_rows(min_row=1, max_row=min(rows, sheet.max_row)):
        out["values"].append([value(c.value) for c in row])
        out["formats"].append([c.number_format for c in row])
    json.dump(out, sys.stdout, ensure_ascii=False)


main()

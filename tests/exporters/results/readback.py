#!/usr/bin/env python3
"""Reads an exported workbook with openpyxl and the exported csv files with Python's csv module,
independently of the program's own readers, and prints what it read as JSON:
{"sheets": {name: rows}, "csv": {relative path: rows}}. Workbook cells are numbers, texts or null;
csv cells are texts. Usage: readback.py WORKBOOK CSV_FOLDER"""
import csv
import json
import math
import os
import sys

import openpyxl


def number_or_text(value):
    if isinstance(value, float) and not math.isfinite(value):
        return repr(value)
    return value


def main():
    workbook, folder = sys.argv[1], sys.argv[2]
    out = {"sheets": {}, "csv": {}}
    book = openpyxl.load_workbook(workbook, read_only=True, data_only=True)
    for sheet in book.worksheets:
        out["sheets"][sheet.title] = [[number_or_text(c) for c in row] for row in sheet.iter_rows(values_only=True)]
    for root, _, files in os.walk(folder):
        for name in sorted(files):
            if not name.endswith(".csv"):
                continue
            path = os.path.join(root, name)
            with open(path, newline="", encoding="utf-8") as f:
                out["csv"][os.path.relpath(path, folder)] = [row for row in csv.reader(f)]
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()

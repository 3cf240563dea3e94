#!/usr/bin/env python3
"""Writes the workbook's rows (make-workbook.py's ROWS) as Excel saves a sheet
as "Unicode Text (*.txt)": UTF-16LE after a byte order mark, a TAB between
cells and CR LF after each row; a cell that holds a TAB, a quote or a line
break is quoted, its quotes doubled, and its line breaks (Alt+Enter) stay LF.

Usage: unicode-text.py OUTFILE [--one-line]
--one-line writes each cell's line breaks as spaces, as a sheet of cells of
one line each (cells.py --one-line expects the same).
"""
import csv
import io
import os
import runpy
import sys


def workbook_rows(one_line):
    here = os.path.dirname(os.path.abspath(__file__))
    rows = runpy.run_path(os.path.join(here, "make-workbook.py"), run_name="workbook")["ROWS"]
    return [[cell.replace("\n", " ") for cell in row] for row in rows] if one_line else rows


def main():
    text = io.StringIO()
    writer = csv.writer(text, delimiter="\t", quotechar='"', lineterminator="\r\n")
    writer.writerows(workbook_rows("--one-line" in sys.argv[2:]))
    with open(sys.argv[1], "wb") as out:
        out.write(b"\xff\xfe" + text.getvalue().encode("utf-16-le"))


if __name__ == "__main__":
    main()

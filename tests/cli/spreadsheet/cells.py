#!/usr/bin/env python3
"""Checks, cell by cell, a sheet that LibreOffice read back from quelvaro-cli's
output: every odd row is the heading and every even row the next source row.

Usage: cells.py SOURCE.fods RESULT.fods [--one-line]
SOURCE.fods is the fixture as LibreOffice reads it back; it must hold exactly
the rows of the workbook (make-workbook.py's ROWS), so that the cells that are
hard to cut into rows really went through. With --one-line, the rows with
each cell's line breaks made spaces (unicode-text.py --one-line).
"""
import os
import runpy
import sys
import xml.etree.ElementTree as ET

NS = {
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
}


def q(prefix, name):
    return "{%s}%s" % (NS[prefix], name)


def paragraph_text(element):
    parts = [element.text or ""]
    for child in element:
        if child.tag == q("text", "s"):
            parts.append(" " * int(child.get(q("text", "c"), "1")))
        elif child.tag == q("text", "tab"):
            parts.append("\t")
        elif child.tag == q("text", "line-break"):
            parts.append("\n")
        else:
            parts.append(paragraph_text(child))
        parts.append(child.tail or "")
    return "".join(parts)


def trimmed(row):
    while row and row[-1] == "":
        row = row[:-1]
    return row


def read_rows(path):
    """The first sheet's rows as lists of cell texts, without trailing empty
    cells and without the empty rows after the last one that holds text."""
    sheet = ET.parse(path).getroot().find(".//table:table", NS)
    rows = []
    for row in sheet.iter(q("table", "table-row")):
        cells = []
        for cell in row:
            if cell.tag not in (q("table", "table-cell"), q("table", "covered-table-cell")):
                continue
            text = "\n".join(paragraph_text(p) for p in cell.findall("text:p", NS))
            cells += [text] * int(cell.get(q("table", "number-columns-repeated"), "1"))
        repeat = int(row.get(q("table", "number-rows-repeated"), "1"))
        rows += [trimmed(cells)] * min(repeat, 1000)
    while rows and not rows[-1]:
        rows.pop()
    return rows


def workbook_rows(one_line):
    here = os.path.dirname(os.path.abspath(__file__))
    workbook = runpy.run_path(os.path.join(here, "make-workbook.py"), run_name="workbook")
    rows = workbook["ROWS"]
    if one_line:
        rows = [[cell.replace("\n", " ") for cell in row] for row in rows]
    return [trimmed(row) for row in rows]


def compare(name, got, expected, failures):
    if got == expected:
        return
    for column in range(max(len(got), len(expected))):
        a = got[column] if column < len(got) else "(none)"
        b = expected[column] if column < len(expected) else "(none)"
        if a != b:
            failures.append("%s, column %d: %r, expected %r" % (name, column + 1, a, b))


def main():
    source_path, result_path = sys.argv[1:3]
    failures = []
    source = read_rows(source_path)
    expected = workbook_rows("--one-line" in sys.argv[3:])
    if len(source) != len(expected):
        failures.append("the fixture holds %d rows, the workbook %d" % (len(source), len(expected)))
    for i, (got, want) in enumerate(zip(source, expected)):
        compare("fixture row %d" % (i + 1), got, want, failures)

    result = read_rows(result_path)
    heading, rows = source[0], source[1:]
    if len(result) != 2 * len(rows):
        failures.append("the result holds %d rows, not %d" % (len(result), 2 * len(rows)))
    for i, row in enumerate(rows):
        if 2 * i + 1 < len(result):
            compare("result row %d (heading)" % (2 * i + 1), result[2 * i], heading, failures)
            compare("result row %d (source row %d)" % (2 * i + 2, i + 2), result[2 * i + 1], row,
                    failures)
    for failure in failures:
        print("FAIL: %s: %s" % (os.path.basename(result_path), failure), file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

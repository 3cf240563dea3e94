#!/usr/bin/env python3
"""Writes workbook.fods, the flat OpenDocument workbook that LibreOffice turns
into the CSV and tab-separated fixtures (see write-fixtures.sh).

The rows hold what makes spreadsheet text hard to cut into rows: cells of
several lines (Alt+Enter), quotes at and away from a cell's start, commas,
tabs, runs of spaces, CJK text and empty cells. Run it again after changing
ROWS: python3 make-workbook.py > workbook.fods
"""
import sys
from xml.sax.saxutils import escape

ROWS = [
    ["姓名", "部门", "备注\n(Note)", "Pay, monthly", "Code"],
    ["张三", "销售部", "two\nlines", "8500", "A-17"],
    ["Ann \"Nan\" Lee", "R&D", "\"quoted\" at the start", "12,000", ""],
    ["李四", "", "5\" disk,\tand a tab", "", "\"\""],
    ["", "", "", "", ""],
    ["王五", "財務", "three\n\nlines, one empty", "9000", "x"],
    ["Bob", "Support", "  padded  \tcell  ", "7,5", "\"a\"b\""],
    ["", "最后", "", "", "end\n"],
]


def paragraph(text):
    """One text:p, with runs of spaces written the OpenDocument way; a tab is
    written as a character reference, which Calc keeps in the cell."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\t":
            out.append("&#9;")
            i += 1
        elif c == " " and (i == 0 or i + 1 == len(text) or text[i + 1] == " "):
            run = len(text[i:]) - len(text[i:].lstrip(" "))
            out.append('<text:s text:c="%d"/>' % run)
            i += run
        else:
            out.append(escape(c))
            i += 1
    return "<text:p>%s</text:p>" % "".join(out)


def cell(text):
    if text == "":
        return "<table:table-cell/>"
    paragraphs = "".join(paragraph(p) for p in text.split("\n"))
    return '<table:table-cell office:value-type="string">%s</table:table-cell>' % paragraphs


def main():
    rows = "\n".join(
        "    <table:table-row>%s</table:table-row>" % "".join(cell(c) for c in row) for row in ROWS
    )
    sys.stdout.write(
        """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:body>
  <office:spreadsheet>
   <table:table table:name="Pay">
    <table:table-column table:number-columns-repeated="%d"/>
%s
   </table:table>
  </office:spreadsheet>
 </office:body>
</office:document>
"""
        % (max(len(r) for r in ROWS), rows)
    )


if __name__ == "__main__":
    main()

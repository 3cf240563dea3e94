# A real spreadsheet round trip: LibreOffice Calc saves a workbook whose cells
# hold line breaks, quotes, commas, tabs, CJK text and nothing at all as CSV
# and as tab-separated text; quelvaro-cli --csv/--tsv -n 1 puts the heading
# before every row; LibreOffice reads the result back, and every odd row must
# be the heading and every even row the next row of the workbook, cell by cell.
spreadsheet=$(cd "$(dirname "$0")/spreadsheet" && pwd)
source "$(dirname "$0")/lib.sh"
for tool in soffice python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool (see tools/packages-test.txt)" >&2; exit 1; }
done
export LO_PROFILE=$work/profile
source "$spreadsheet/soffice.sh"

bash "$spreadsheet/write-fixtures.sh" "$work" || fail "LibreOffice wrote no fixtures"

# kind | separator
kinds=('csv|44' 'tsv|9')
for kind in "${kinds[@]}"; do
  IFS='|' read -r format separator <<<"$kind"
  cp "workbook.$format" "source-$format.$format"
  run "--$format" -n 1 "workbook.$format"
  expect_status "--$format -n 1" 0
  cp out "result-$format.$format"
  lo_convert "$work" fods "$LO_CSV_FILTER:$(lo_options "$separator" read)" \
    "source-$format.$format" "result-$format.$format" ||
    fail "LibreOffice could not read back the $format files: $(head -c 600 soffice.log)"
  python3 "$spreadsheet/cells.py" "source-$format.fods" "result-$format.fods" ||
    fail "--$format: the rows read back are not heading and row in turn"
done

finish

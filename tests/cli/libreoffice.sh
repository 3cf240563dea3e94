# A real spreadsheet round trip: LibreOffice Calc saves a workbook whose cells
# hold line breaks, quotes, commas, tabs, CJK text and nothing at all as CSV
# and as tab-separated text, and the same rows are written as Excel saves
# "Unicode Text" (UTF-16); quelvaro-cli --csv/--tsv -n 1, or -n 1 alone where
# every cell is one line, puts the heading before every row; LibreOffice reads
# the result back, in UTF-16 where the fixture is, and every odd row must be
# the heading and every even row the next row of the workbook, cell by cell.
spreadsheet=$(cd "$(dirname "$0")/spreadsheet" && pwd)
source "$(dirname "$0")/lib.sh"
for tool in soffice python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool (see tools/packages-test.txt)" >&2; exit 1; }
done
export LO_PROFILE=$work/profile
source "$spreadsheet/soffice.sh"

bash "$spreadsheet/write-fixtures.sh" "$work" || fail "LibreOffice wrote no fixtures"
# Excel's "Unicode Text", with its cells of several lines, and again with
# every cell on one line, which needs no record option.
python3 "$spreadsheet/unicode-text.py" workbook.txt || fail "cannot write workbook.txt"
python3 "$spreadsheet/unicode-text.py" one-line.txt --one-line || fail "cannot write one-line.txt"

# fixture | options, split by , | separator | character set | cells.py's option
kinds=(
  'workbook.csv|--csv|44|76|'
  'workbook.tsv|--tsv|9|76|'
  'workbook.txt|--tsv|9|65535|'
  'one-line.txt||9|65535|--one-line'
)
for kind in "${kinds[@]}"; do
  IFS='|' read -r fixture options separator charset one_line <<<"$kind"
  IFS=',' read -ra options <<<"$options"
  name=${fixture%.*}-${options[0]:---plain}
  cp "$fixture" "source-$name.txt"
  run "${options[@]}" -n 1 "$fixture"
  expect_status "${options[*]} -n 1 $fixture" 0
  cp out "result-$name.txt"
  lo_convert "$work" fods "$LO_CSV_FILTER:$(lo_options "$separator" read "$charset")" \
    "source-$name.txt" "result-$name.txt" ||
    fail "LibreOffice could not read back $fixture and its result: $(head -c 600 soffice.log)"
  python3 "$spreadsheet/cells.py" "source-$name.fods" "result-$name.fods" $one_line ||
    fail "${options[*]} -n 1 $fixture: the rows read back are not heading and row in turn"
done

finish

#!/usr/bin/env bash
# LibreOffice Calc writes the fixtures: workbook.fods saved as CSV
# (workbook.csv) and as tab-separated text (workbook.tsv) into OUTDIR.
# Usage: write-fixtures.sh OUTDIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/soffice.sh"
outdir=$1
lo_convert "$outdir" "csv:$LO_CSV_FILTER:$(lo_options 44 write)" "" "$here/workbook.fods"
lo_convert "$outdir" "tsv:$LO_CSV_FILTER:$(lo_options 9 write)" "" "$here/workbook.fods"
for fixture in workbook.csv workbook.tsv; do
  [[ -s $outdir/$fixture ]] || { echo "LibreOffice wrote no $fixture:" >&2; cat "$outdir/soffice.log" >&2; exit 1; }
done

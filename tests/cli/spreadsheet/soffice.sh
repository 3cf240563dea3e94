# LibreOffice without a display and without the user's settings: a profile
# of its own in a temporary folder (LO_PROFILE), and a time limit, so that a
# first start on a fresh machine or a hung conversion cannot stall the tests.
# Source it; then: lo_convert OUTDIR FORMAT[:FILTER:OPTIONS] INFILTER FILE...
# (INFILTER is "FILTER:OPTIONS" to read the files with, or empty).

LO_PROFILE=${LO_PROFILE:-$(mktemp -d)}
LO_TIMEOUT=${LO_TIMEOUT:-300}

lo_convert() {
  local outdir=$1 format=$2 infilter=()
  [[ -n $3 ]] && infilter=("--infilter=$3")
  shift 3
  HOME=${HOME:-$LO_PROFILE} timeout -k 10 "$LO_TIMEOUT" soffice \
    "-env:UserInstallation=file://$LO_PROFILE" --headless --invisible --norestore \
    --nolockcheck --nodefault "${infilter[@]}" --convert-to "$format" --outdir "$outdir" \
    "$@" >"$outdir/soffice.log" 2>&1
}

# The CSV filter's options: field separator (44: comma, 9: TAB), text
# delimiter (34: "), character set (76: UTF-8, the default; 65535: UTF-16),
# first line to read, the columns' formats, language, and whether every text
# cell is quoted. Writing, only cells that need it are quoted; reading, the
# first columns are all read as text (format 2), so that nothing is turned
# into a number or a date.
LO_CSV_FILTER='Text - txt - csv (StarCalc)'
LO_AS_TEXT="1/2/2/2/3/2/4/2/5/2/6/2/7/2/8/2"
lo_options() {  # SEPARATOR read|write [CHARACTER_SET]
  local charset=${3:-76}
  if [[ $2 == write ]]; then
    echo "$1,34,$charset,1,,0,false"
  else
    echo "$1,34,$charset,1,$LO_AS_TEXT"
  fi
}

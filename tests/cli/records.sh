# --csv, --tsv and --delimiter: rows are spreadsheet records, whose quoted
# fields keep their line breaks; a quoted field left open is an error.
source "$(dirname "$0")/lib.sh"

bytes 'Name,Note,Pay\r\nAnn,"two\nlines",100\r\n' >pay.csv
bytes 'Name\tNote\r\n"Ann\r\nLee"\t"say ""hi""\r\n"\r\nBob\t5" disk\r\n' >pay.tsv
bytes '"Name\nfull";Pay\n"Ann\rLee";1\n' >semicolon.csv
bytes '\xef\xbb\xbf"Name\nfull",Pay\r\nann,1\r\n' >bom.csv
bytes '"a"b\nc,d""\ne,"f""\ng"h\n,,\n""\n' >quotes.csv
bytes '姓名,"备注\r\n第二行"\r\n张三,"一\n二"\r\n' >cjk.csv
bytes '"H1\n",x\r\n"H2"\r\nann,1\r\n' >two-header-records.csv
bytes '"only\r\nheading"\r\n' >only-heading.csv
# A heading file whose first and last cells are empty, then blank lines.
bytes '\tName\tPay\t\r\n\r\n  \r\n' >edge-heading.tsv
bytes '1\tann\t5\tx\r\n' >edge.tsv
bytes '\r\n"Name\r\nfull",Pay\r\n\r\n' >quoted-heading.csv
bytes '"Name\r\nfull",Pay\r\nann,1\r\n' >quoted-first.csv

# arguments (split by ,) | result
cases=(
  '--csv,-n,1,--lf,pay.csv|Name,Note,Pay\nAnn,"two\nlines",100\n'
  '--csv,-n,1,pay.csv|Name,Note,Pay\r\nAnn,"two\nlines",100\r\n'
  '--tsv,-n,1,pay.tsv|Name\tNote\r\n"Ann\r\nLee"\t"say ""hi""\r\n"\r\nName\tNote\r\nBob\t5" disk\r\n'
  '--delimiter,;,-n,1,semicolon.csv|"Name\nfull";Pay\r\n"Ann\rLee";1\r\n'
  '--csv,-n,1,bom.csv|\xef\xbb\xbf"Name\nfull",Pay\r\nann,1\r\n'
  '--csv,-H,H,quotes.csv|H\r\n"a"b\r\nH\r\nc,d""\r\nH\r\ne,"f""\ng"h\r\nH\r\n,,\r\nH\r\n""\r\n'
  '--csv,-n,1,cjk.csv|姓名,"备注\r\n第二行"\r\n张三,"一\n二"\r\n'
  '--csv,-n,2,--every,2,--gap,--lf,two-header-records.csv,quotes.csv|"H1\n",x\n"H2"\nann,1\n\n"a"b\nc,d""\ne,"f""\ng"h\n,,\n\n"a"b\nc,d""\n""\n'
  '--csv,-H,H,--every,2,--gap,pay.csv,cjk.csv|H\r\nName,Note,Pay\r\nAnn,"two\nlines",100\r\n\r\nH\r\n姓名,"备注\r\n第二行"\r\n张三,"一\n二"\r\n'
  '--csv,-n,1,only-heading.csv,pay.csv|Name,Note,Pay\r\nAnn,"two\nlines",100\r\n'
  # The cells of a heading file stay in their columns, empty edge ones too.
  '--tsv,-f,edge-heading.tsv,edge.tsv|\tName\tPay\t\r\n1\tann\t5\tx\r\n'
  '-f,edge-heading.tsv,edge.tsv|Name\tPay\r\n1\tann\t5\tx\r\n'
  # A break inside a quoted heading cell is data, from every source.
  '--csv,--lf,-f,quoted-heading.csv,edge.tsv|"Name\r\nfull",Pay\n1\tann\t5\tx\n'
  '--csv,--lf,-n,1,quoted-first.csv|"Name\r\nfull",Pay\nann,1\n'
  # Only the output's start carries a byte order mark.
  '--csv,-n,1,bom.csv,bom.csv|\xef\xbb\xbf"Name\nfull",Pay\r\nann,1\r\n"Name\nfull",Pay\r\nann,1\r\n'
  # Without a record option a quote is an ordinary character, as before.
  '-n,1,--lf,pay.csv|Name,Note,Pay\nAnn,"two\nName,Note,Pay\nlines",100\n'
)
expect_results "${cases[@]}"

# Fewer records than header records: a warning, no rows.
run --csv -n 3 two-header-records.csv
expect_status "-n 3 over three records" 0
expect_out "-n 3 over three records" ''
run --csv -n 3 only-heading.csv
expect_err "-n 3 over one record" \
  "quelvaro-cli: only-heading.csv: warning: only 1 record, fewer than the 3 header records; no rows"

# A quoted field still open at the end: the file and the line its record
# began on, status 1, and under -o nothing written.
bytes 'Name,Note\r\n"a\nb",1\r\nc,"open\r\nd\n' >open.csv
bytes '\xef\xbb\xbf"a\r\n\r\n' >open-bom.csv
bytes 'a\tb\n\t"x\n' >open.tsv
bytes 'x\n"a\0"\n' >with-nul.csv
# arguments (split by ,) | message
failures_cases=(
  '--csv,-n,1,open.csv|open.csv: a quoted field is not closed at the end; its record begins on line 4'
  '--csv,-H,H,pay.csv,open-bom.csv|open-bom.csv: a quoted field is not closed at the end; its record begins on line 1'
  '--tsv,-n,1,open.tsv|open.tsv: a quoted field is not closed at the end; its record begins on line 2'
  # A quote after a comma opens nothing in tab-separated text.
  '--tsv,-n,1,open.csv,open.tsv|open.tsv: a quoted field is not closed at the end; its record begins on line 2'
  '--csv,-H,H,with-nul.csv|with-nul.csv: not a text file: NUL byte at offset 4'
)
for case in "${failures_cases[@]}"; do
  IFS='|' read -r arguments message <<<"$case"
  IFS=',' read -ra arguments <<<"$arguments"
  bytes 'old\r\n' >target
  run "${arguments[@]}" -o target
  expect_status "${arguments[*]}" 1
  expect_err "${arguments[*]}" "quelvaro-cli: $message"
  [[ "$(cat target)" == $'old\r' ]] || fail "${arguments[*]}: the -o file changed"
  [[ -s out ]] && fail "${arguments[*]}: wrote to standard output"
  compgen -G '.target.quelvaro-*' >/dev/null && fail "${arguments[*]}: left a temporary file"
done

# Wrong record options.
usage="(see quelvaro-cli --help)"
delimiter_error="--delimiter: expected one ASCII character other than a quote or a line break"
usage_cases=(
  '--csv,--tsv,-H,H|give only one of --csv, --tsv or --delimiter C '"$usage"
  '--tsv,--delimiter,;,-H,H|give only one of --csv, --tsv or --delimiter C '"$usage"
  '--csv,--delimiter,:,-H,H|give only one of --csv, --tsv or --delimiter C '"$usage"
  '--delimiter,",-H,H|'"$delimiter_error, not '\"' $usage"
  '--delimiter,ab,-H,H|'"$delimiter_error, not 'ab' $usage"
  '--delimiter,,-H,H|'"$delimiter_error, not '' $usage"
  '--delimiter,é,-H,H|'"$delimiter_error, not 'é' $usage"
)
for case in "${usage_cases[@]}"; do
  IFS='|' read -r arguments message <<<"$case"
  IFS=',' read -ra arguments <<<"$arguments"
  run "${arguments[@]}" pay.csv
  expect_status "${arguments[*]}" 2
  expect_err "${arguments[*]}" "quelvaro-cli: $message"
done

# A pipe hands the input over in pieces: a quote, a doubled quote or a CR LF
# cut apart by the reads still reads as one.
# pieces (split by |) ; result
split_cases=(
  'a,"|x\r|\ny"|\r\nb;H\r\na,"x\r\ny"\r\nH\r\nb\r\n'
  'a,"x"|"\n"|"y"|\r|\nb;H\r\na,"x""\n""y"\r\nH\r\nb\r\n'
  '\xef\xbb|\xbf"x|\ny"\n;\xef\xbb\xbfH\r\n"x\ny"\r\n'
)
for case in "${split_cases[@]}"; do
  IFS=';' read -r pieces result <<<"$case"
  IFS='|' read -ra parts <<<"$pieces"
  run_in_pieces parts --csv -H H
  expect_status "pieces $pieces" 0
  expect_out "pieces $pieces" "$result"
done

# --help shows an example of each record option.
run --help
for option in --csv --tsv --delimiter; do
  grep -qE "^ .*quelvaro-cli( .*)? $option( |$)" out || fail "--help: no example of $option"
done

finish

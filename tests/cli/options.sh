# Each option and the ways they meet: --every with --gap, --lf, headings from
# a file or from each input's own first lines, several inputs, byte order
# marks, --help and --version.
source "$(dirname "$0")/lib.sh"
version=$2

bytes 'a\r\nb\r\nc\r\nd\r\ne\r\n' >rows
bytes 'Name\tPay\r\nann\t1\r\nbob\t2\r\n' >pay1
bytes 'Name\tPay\nzoe\t3' >pay2
bytes 'Name\tPay\r\n' >only-heading
: >empty

# arguments (split by ,) | result
cases=(
  '-H,H,--every,2,rows|H\r\na\r\nb\r\nH\r\nc\r\nd\r\nH\r\ne\r\n'
  '-H,H,--every,5,rows|H\r\na\r\nb\r\nc\r\nd\r\ne\r\n'
  '-H,H,--every,9,rows|H\r\na\r\nb\r\nc\r\nd\r\ne\r\n'
  '-H,H,--gap,rows|H\r\na\r\n\r\nH\r\nb\r\n\r\nH\r\nc\r\n\r\nH\r\nd\r\n\r\nH\r\ne\r\n'
  '-H,H,--every,2,--gap,rows|H\r\na\r\nb\r\n\r\nH\r\nc\r\nd\r\n\r\nH\r\ne\r\n'
  '-H,H,--lf,rows|H\na\nH\nb\nH\nc\nH\nd\nH\ne\n'
  '-H,H,--lf,--every,3,--gap,rows|H\na\nb\nc\n\nH\nd\ne\n'
  '-n,1,pay1|Name\tPay\r\nann\t1\r\nName\tPay\r\nbob\t2\r\n'
  '-n,1,pay1,pay2|Name\tPay\r\nann\t1\r\nName\tPay\r\nbob\t2\r\nName\tPay\r\nzoe\t3\r\n'
  '-n,1,--gap,pay1,pay2|Name\tPay\r\nann\t1\r\n\r\nName\tPay\r\nbob\t2\r\n\r\nName\tPay\r\nzoe\t3\r\n'
  '-n,2,rows|a\r\nb\r\nc\r\na\r\nb\r\nd\r\na\r\nb\r\ne\r\n'
  '-n,2,--lf,rows|a\nb\nc\na\nb\nd\na\nb\ne\n'
  '-n,2,--every,2,--gap,rows|a\r\nb\r\nc\r\nd\r\n\r\na\r\nb\r\ne\r\n'
  '-n,1,only-heading,empty,pay2|Name\tPay\r\nzoe\t3\r\n'
  '-n,5,rows|'
  '-H,H,rows,empty,pay2|H\r\na\r\nH\r\nb\r\nH\r\nc\r\nH\r\nd\r\nH\r\ne\r\nH\r\nName\tPay\r\nH\r\nzoe\t3\r\n'
  '-H,,--every,2,pay2|\r\nName\tPay\r\nzoe\t3\r\n'
  '--heading=,--every,2,pay2|\r\nName\tPay\r\nzoe\t3\r\n'
  '--heading=,pay2,--every=2|\r\nName\tPay\r\nzoe\t3\r\n'
  '-H,--heading=,pay2|--heading=\r\nName\tPay\r\n--heading=\r\nzoe\t3\r\n'
  '--heading,--output=,pay2|--output=\r\nName\tPay\r\n--output=\r\nzoe\t3\r\n'
  '-H,H,--,--heading=|H\r\nh\r\n'
)
bytes 'h' >--heading=
expect_results "${cases[@]}"

# Standard input among the files, and heading lines taken from each.
stdin=pay2 run -n 1 pay1 - pay2
expect_out "-n 1 with - between files" \
  'Name\tPay\r\nann\t1\r\nName\tPay\r\nbob\t2\r\nName\tPay\r\nzoe\t3\r\nName\tPay\r\nzoe\t3\r\n'

# An input shorter than its header lines has no rows: it writes nothing and
# says so; an empty input is just empty.
run -n 3 pay2 rows
expect_status "-n 3 on a two-line input" 0
expect_out "-n 3 on a two-line input" 'a\r\nb\r\nc\r\nd\r\na\r\nb\r\nc\r\ne\r\n'
expect_err "-n 3 on a two-line input" \
  "quelvaro-cli: pay2: warning: only 2 lines, fewer than the 3 header lines; no rows"
run -n 1 empty only-heading
expect_out "-n 1 on inputs without rows" ''
[[ -s err ]] && fail "-n 1 on inputs without rows: said $(cat err)"

# The heading file is trimmed of blanks and control characters at both ends,
# and of a byte order mark; its inner breaks stay.
# heading file | result over pay2
heading_files=(
  'Name\tPay\r\n|Name\tPay\r\nName\tPay\r\nName\tPay\r\nzoe\t3\r\n'
  '\xef\xbb\xbf \t Name\tPay \r\n\r\n|Name\tPay\r\nName\tPay\r\nName\tPay\r\nzoe\t3\r\n'
  '\r\nh1\r\n\r\nh2\x01\x7f\n|h1\r\n\r\nh2\x01\x7f\r\nName\tPay\r\nh1\r\n\r\nh2\x01\x7f\r\nzoe\t3\r\n'
  ' \r\n\t|\r\nName\tPay\r\n\r\nzoe\t3\r\n'
)
for case in "${heading_files[@]}"; do
  IFS='|' read -r heading result <<<"$case"
  bytes "$heading" >heading
  run -f heading pay2
  expect_status "heading file '$heading'" 0
  expect_out "heading file '$heading'" "$result"
done

# Under --lf the heading's own breaks, of any kind, are LF too, whether it
# comes from -H, -f or an input's first lines; without --lf they stay as given.
# heading | its lines | result over pay2 with --lf
lf_headings=(
  'h1\r\nh2\rh3\nh4|4|h1\nh2\nh3\nh4\nName\tPay\nh1\nh2\nh3\nh4\nzoe\t3\n'
  'h1\r\r\nh2|3|h1\n\nh2\nName\tPay\nh1\n\nh2\nzoe\t3\n'
)
for case in "${lf_headings[@]}"; do
  IFS='|' read -r heading lines result <<<"$case"
  printf -v given '%b' "$heading"
  run -H "$given" --lf pay2
  expect_out "-H '$heading' --lf" "$result"
  bytes "$heading" >heading
  run -f heading --lf pay2
  expect_out "-f '$heading' --lf" "$result"
  bytes "$heading\r\nName\tPay\r\nzoe\t3" >with-heading
  run -n "$lines" --lf with-heading
  expect_out "-n over '$heading' --lf" "$result"
done
bytes 'h1\r\nh2\rh3\nh4' >heading
run -f heading pay2
expect_out "-f with mixed breaks, without --lf" \
  'h1\r\nh2\rh3\nh4\r\nName\tPay\r\nh1\r\nh2\rh3\nh4\r\nzoe\t3\r\n'

# A heading file of up to 16 MiB is taken whole.
head -c $((16 * 1024 * 1024)) /dev/zero | tr '\0' h >heading
run -f heading pay2
expect_status "a 16 MiB heading file" 0
[[ $(wc -c <out) -eq $((2 * (16 * 1024 * 1024 + 2) + 17)) ]] ||
  fail "a 16 MiB heading file: wrote $(wc -c <out) bytes"

# "-f -" reads the heading from standard input.
bytes ' Name\tPay\r\n' >heading
stdin=heading run -f - pay2
expect_out "-f -" 'Name\tPay\r\nName\tPay\r\nName\tPay\r\nzoe\t3\r\n'

# A byte order mark is kept only where the output starts (a later input's
# is left out), and is never part of a heading or a row; an input holding
# only the mark has no rows.
bytes '\xef\xbb\xbfName\r\nann\r\nbob' >bom1
bytes '\xef\xbb\xbfName\r\nzoe\r\n' >bom2
bytes '\xef\xbb\xbf' >bom-only
# arguments (split by ,) | result
bom_cases=(
  '-H,H,bom1|\xef\xbb\xbfH\r\nName\r\nH\r\nann\r\nH\r\nbob\r\n'
  '-n,1,bom1,bom2|\xef\xbb\xbfName\r\nann\r\nName\r\nbob\r\nName\r\nzoe\r\n'
  '-n,1,--every,2,--gap,--lf,bom1,pay2|\xef\xbb\xbfName\nann\nbob\n\nName\tPay\nzoe\t3\n'
  '-H,H,bom-only,pay2,bom-only|H\r\nName\tPay\r\nH\r\nzoe\t3\r\n'
  '-n,1,bom2,bom-only|\xef\xbb\xbfName\r\nzoe\r\n'
  '-H,H,pay2,bom1|H\r\nName\tPay\r\nH\r\nzoe\t3\r\nH\r\nName\r\nH\r\nann\r\nH\r\nbob\r\n'
)
expect_results "${bom_cases[@]}"

run --version
expect_status "--version" 0
expect_out "--version" "quelvaro-cli $version\n"

# --help shows the usage and one example for each option.
for help in -h --help; do
  run "$help" -H H
  expect_status "$help" 0
  grep -q '^Usage: quelvaro-cli \[OPTIONS\] \[FILE...\]' out || fail "$help: no usage line"
  for option in '-H' '-f' '-n' '--every' '--gap' '--lf' '--encoding' '-o'; do
    grep -qE "^ .*quelvaro-cli( .*)? $option( |$)" out || fail "$help: no example of $option"
  done
done

# The manual page, made from --help beside the program, keeps its CJK example.
page=$(dirname "$cli")/quelvaro-cli.1.gz
if [[ -f $page ]]; then
  grep -q "工资表.csv" <<<"$(zcat "$page")" || fail "the manual page lost the CJK of its --encoding example"
fi

finish

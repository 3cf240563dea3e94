# UTF-16, as Excel saves "Unicode Text" and Notepad "Unicode": read by its
# byte order mark, or as --encoding names it, with the line and record rules
# of UTF-8, and written back in the inputs' encoding and byte order, the
# heading too; inputs in another encoding than the first, and UTF-16 that is
# no text, are refused before any of their rows, the -o file staying as it
# was. The expected texts are written in UTF-8 here and made UTF-16 by iconv.
source "$(dirname "$0")/lib.sh"
command -v iconv >/dev/null || { echo "needs iconv (the C library's)" >&2; exit 1; }

# utf16 ENCODING TEXT: TEXT (escapes as in bytes) in ENCODING, as iconv names
# it: UTF-16LE or UTF-16BE, without a byte order mark (\ufeff gives one).
utf16() { bytes "$2" | iconv -f UTF-8 -t "$1"; }
bom='\xef\xbb\xbf'

# An export as Excel makes it: TAB between cells, CR LF after each row, a
# cell with a line break quoted, a character beyond U+FFFF.
excel="$bom"'姓名\t备注\t工资\r\n张三\t"一\n二"\t8000\r\n李四\t𠮷 😀\t9000\r\n'
utf16 UTF-16LE "$excel" >excel.txt
utf16 UTF-16LE "$bom"'王五\t-\t7000\r\n' >march.txt
utf16 UTF-16BE "$bom"'a\r\nb\r\n' >be.txt
utf16 UTF-16LE 'a\r\nb\r\n' >le-no-mark.txt
utf16 UTF-16BE 'a\r\nb\r\n' >be-no-mark.txt
utf16 UTF-16LE "$bom"'姓名,"备注\r\n第二行";工资' >heading-utf16.txt
utf16 UTF-16LE "$bom"'"a;\r\n1";x\r\nb;y\r\n' >semicolon.txt
: >empty.txt
bytes '姓名\t备注\t工资\r\n' >heading-utf8.txt
bytes 'a\r\n' >utf8.txt
bytes "$bom"'a\r\n' >utf8-bom.txt
bytes '\xd5\xc5\xc8\xfd\r\n' >gbk.csv
bytes 'old\r\n' >target
# Rows larger than a read (64 KiB), with a character of two units wherever
# the reads fall.
awk 'BEGIN { for (i = 1; i <= 20000; i++) printf "第%d行😀\r\n", i }' >long-utf8
{
  printf '\xff\xfe'
  iconv -f UTF-8 -t UTF-16LE long-utf8
} >long.txt
files=(excel.txt march.txt be.txt le-no-mark.txt be-no-mark.txt heading-utf16.txt semicolon.txt
  empty.txt heading-utf8.txt utf8.txt utf8-bom.txt gbk.csv target long-utf8 long.txt)

heading='姓名\t备注\t工资\r\n'
row1='张三\t"一\n二"\t8000\r\n'
row2='李四\t𠮷 😀\t9000\r\n'
# arguments (split by ,) | what is written, in UTF-8 | the encoding it is
# written in (none: nothing is)
cases=(
  "-n,1,excel.txt|$bom$heading"'张三\t"一\r\n'"$heading"'二"\t8000\r\n'"$heading$row2|UTF-16LE"
  "--tsv,-n,1,excel.txt|$bom$heading$row1$heading$row2|UTF-16LE"
  "--tsv,-H,标题,--every,2,--gap,--lf,excel.txt,march.txt|$bom"'标题\n姓名\t备注\t工资\n张三\t"一\n二"\t8000\n\n标题\n李四\t𠮷 😀\t9000\n\n标题\n王五\t-\t7000\n|UTF-16LE'
  "--tsv,-f,heading-utf8.txt,excel.txt|$bom$heading$heading$heading$row1$heading$row2|UTF-16LE"
  "--csv,-f,heading-utf16.txt,be.txt|$bom"'姓名,"备注\r\n第二行";工资\r\na\r\n姓名,"备注\r\n第二行";工资\r\nb\r\n|UTF-16BE'
  "--delimiter,;,-n,1,semicolon.txt|$bom"'"a;\r\n1";x\r\nb;y\r\n|UTF-16LE'
  "-H,h,be.txt|${bom}h\r\na\r\nh\r\nb\r\n|UTF-16BE"
  "-H,h,--encoding,utf-16,be.txt|${bom}h\r\na\r\nh\r\nb\r\n|UTF-16BE"
  "-H,姓名,--encoding,utf-16be,be.txt|${bom}姓名\r\na\r\n姓名\r\nb\r\n|UTF-16BE"
  "--tsv,-H,姓名,--encoding,utf-16be,be.txt|${bom}姓名\r\na\r\n姓名\r\nb\r\n|UTF-16BE"
  '-H,h,--encoding,utf-16le,le-no-mark.txt|h\r\na\r\nh\r\nb\r\n|UTF-16LE'
  '-H,h,--encoding,UTF16BE,be-no-mark.txt|h\r\na\r\nh\r\nb\r\n|UTF-16BE'
  '-H,😀,--encoding,utf-16le,le-no-mark.txt|😀\r\na\r\n😀\r\nb\r\n|UTF-16LE'
  "-H,h,--encoding,utf-16be,be.txt,be-no-mark.txt|${bom}h\r\na\r\nh\r\nb\r\nh\r\na\r\nh\r\nb\r\n|UTF-16BE"
  "-H,h,empty.txt,be.txt|${bom}h\r\na\r\nh\r\nb\r\n|UTF-16BE"
  '-H,h,empty.txt||'
  '-H,h,empty.txt,utf8.txt|h\r\na\r\n|UTF-8'
  '-f,heading-utf16.txt,utf8.txt|姓名,"备注\r\n第二行";工资\r\na\r\n|UTF-8'
  '-f,heading-utf16.txt,--lf,--csv,utf8.txt|姓名,"备注\r\n第二行";工资\na\n|UTF-8'
)
for case in "${cases[@]}"; do
  IFS='|' read -r arguments text encoding <<<"$case"
  IFS=',' read -ra arguments <<<"$arguments"
  run "${arguments[@]}"
  expect_status "${arguments[*]}" 0
  if [[ -n $encoding ]]; then utf16 "$encoding" "$text" >expected; else : >expected; fi
  cmp -s out expected ||
    fail "${arguments[*]}: wrote $(od -An -tx1 out | head -c 300) instead of" \
      "$(od -An -tx1 expected | head -c 300)"
done
# Plain lines are interleaved as UTF-16 units, records and -n's own heading
# in UTF-8: rows larger than a read either way, in both byte orders, the
# output larger than a write.
{
  printf '\xfe\xff'
  iconv -f UTF-8 -t UTF-16BE long-utf8
} >long-be.txt
files+=(long-be.txt)
for order in LE BE; do
  input=long.txt
  [[ $order == BE ]] && input=long-be.txt
  for arguments in "-n 1" "-H 第1行😀" "--tsv -H 第1行😀"; do
    read -ra arguments <<<"$arguments"
    run "${arguments[@]}" "$input"
    first=1
    [[ ${arguments[0]} == -n ]] && first=2
    {
      bytes "$bom"
      awk -v first="$first" 'BEGIN { for (i = first; i <= 20000; i++) printf "第1行😀\r\n第%d行😀\r\n", i }'
    } | iconv -f UTF-8 -t "UTF-16$order" >expected
    cmp -s out expected || fail "rows larger than a read, ${arguments[*]} $input: $(cmp out expected)"
  done
done
# Through a pipe, a character of two units and a unit each cut by a read's
# end, as units and as UTF-8.
parts=('\xff\xfe' 'a\x00\r' '\x00\n\x00\x3d\xd8' '\x00\xdeb\x00\r\x00\n' '\x00')
for arguments in "-H 姓名" "--tsv -H 姓名"; do
  read -ra arguments <<<"$arguments"
  run_in_pieces parts "${arguments[@]}"
  expect_status "${arguments[*]}, in pieces" 0
  utf16 UTF-16LE "$bom"'姓名\r\na\r\n姓名\r\n😀b\r\n' >expected
  cmp -s out expected || fail "${arguments[*]}, in pieces: wrote $(od -An -tx1 out | head -c 300)"
done
# A heading file in UTF-16 is written in the inputs' encoding, GBK too.
run -f heading-utf16.txt --encoding gbk gbk.csv
expect_out "a UTF-16 heading file, GBK inputs" \
  '\xd0\xd5\xc3\xfb,"\xb1\xb8\xd7\xa2\r\n\xb5\xda\xb6\xfe\xd0\xd0";\xb9\xa4\xd7\xca\r\n\xd5\xc5\xc8\xfd\r\n'
stdin=excel.txt run --tsv -n 1
utf16 UTF-16LE "$bom$heading$row1$heading$row2" >expected
cmp -s out expected || fail "UTF-16 on standard input: wrote $(od -An -tx1 out | head -c 200)"

# The start of the NUL message when an input looks like UTF-16 without a
# mark: Linux adds iconv, which converts it; Windows has no such command.
convert_le=", or convert it (iconv -f UTF-16LE -t UTF-8)"
$windows && convert_le=
# UTF-16 that is no text, each after a good row.
utf16 UTF-16LE "$bom"'a\r\n' >odd.txt
printf 'b' >>odd.txt
{
  utf16 UTF-16LE "$bom"'a\r\nb'
  printf '\x00\xd8c\x00\r\x00\n\x00'
} >surrogate.txt
{
  utf16 UTF-16LE "$bom"'a\r\nb'
  printf '\x00\x00\r\x00\n\x00'
} >nul-character.txt
{
  utf16 UTF-16BE "$bom"'a\r\n'
  printf '\xd8\x3d'
} >cut-pair.txt
files+=(odd.txt surrogate.txt nul-character.txt cut-pair.txt)
# arguments (split by ,) | exit status | message
refusals=(
  "-H,h,utf8.txt,excel.txt|1|excel.txt: starts with a UTF-16LE byte order mark, unlike the inputs before it"
  "-H,h,excel.txt,utf8.txt|1|utf8.txt: has no UTF-16 byte order mark, unlike the inputs before it; if it is UTF-16LE all the same, name the inputs' encoding with --encoding utf-16le"
  "-H,h,excel.txt,utf8-bom.txt|1|utf8-bom.txt: starts with a UTF-8 byte order mark, unlike the inputs before it"
  "-n,1,excel.txt,be.txt|1|be.txt: starts with a UTF-16BE byte order mark, unlike the inputs before it"
  "-H,h,--encoding,utf-16,excel.txt,be.txt|1|be.txt: starts with a UTF-16BE byte order mark, unlike the inputs before it"
  "-H,h,--encoding,utf-16le,be.txt|1|be.txt: starts with a UTF-16BE byte order mark, but --encoding is utf-16le"
  "-H,h,--encoding,utf-16le,utf8-bom.txt|1|utf8-bom.txt: starts with a UTF-8 byte order mark, but --encoding is utf-16le"
  "-H,h,--encoding,utf-16,le-no-mark.txt|1|le-no-mark.txt: has no byte order mark, which --encoding utf-16 reads the byte order from; name the order with --encoding utf-16le or --encoding utf-16be"
  "-H,h,--encoding,utf-8,excel.txt|1|excel.txt: starts with a UTF-16LE byte order mark, but --encoding is utf-8"
  "-H,姓名,--encoding,gbk,be.txt|1|be.txt: starts with a UTF-16BE byte order mark, but --encoding is gbk"
  "-H,h,le-no-mark.txt|1|le-no-mark.txt: not a text file: NUL byte at offset 1; it looks like UTF-16LE without a byte order mark: name it with --encoding utf-16le$convert_le"
  "-H,h,odd.txt|1|odd.txt: not UTF-16LE: it ends with half a character, the byte at offset 8"
  "-H,h,surrogate.txt|1|surrogate.txt: not UTF-16LE at offset 10: half of a character beyond U+FFFF (a surrogate) without the other"
  "-H,h,cut-pair.txt|1|cut-pair.txt: not UTF-16BE at offset 8: half of a character beyond U+FFFF (a surrogate) without the other"
  "-H,h,nul-character.txt|1|nul-character.txt: not a text file: NUL character at offset 10"
  "-f,odd.txt,excel.txt|1|odd.txt: not UTF-16LE: it ends with half a character, the byte at offset 8"
  "-f,le-no-mark.txt,--encoding,utf-16,excel.txt|1|le-no-mark.txt: has no byte order mark, which --encoding utf-16 reads the byte order from; name the order with --encoding utf-16le or --encoding utf-16be"
  "-H,h,--encoding,utf-16le,utf8.txt|1|utf8.txt: not UTF-16LE: it ends with half a character, the byte at offset 2"
)
expect_refusals "${refusals[@]}"

# To standard output, an input that fails leaves the rows whole before the
# fault, in UTF-16 with the mark; one refused for its encoding leaves none.
# arguments (split by ,) | what is written, in UTF-8 | its encoding
kept=(
  "-H,h,odd.txt|${bom}h\r\na\r\n|UTF-16LE"
  "-H,h,nul-character.txt|${bom}h\r\na\r\n|UTF-16LE"
  "-H,h,surrogate.txt|${bom}h\r\na\r\n|UTF-16LE"
  "-H,h,be.txt,excel.txt|${bom}h\r\na\r\nh\r\nb\r\n|UTF-16BE"
)
for case in "${kept[@]}"; do
  IFS='|' read -r arguments text encoding <<<"$case"
  IFS=',' read -ra arguments <<<"$arguments"
  run "${arguments[@]}"
  expect_status "${arguments[*]}" 1
  utf16 "$encoding" "$text" >expected
  cmp -s out expected ||
    fail "${arguments[*]}: kept $(od -An -tx1 out | head -c 300), not $(od -An -tx1 expected)"
done

# -H must be UTF-8 to be written as UTF-16 (Linux: Windows makes its command
# line UTF-8 from UTF-16).
if ! $windows; then
  run -H $'a\xff' --encoding utf-16le le-no-mark.txt
  expect_status "-H not UTF-8, --encoding utf-16le" 2
  expect_err "-H not UTF-8, --encoding utf-16le" \
    "quelvaro-cli: --heading: the heading is not UTF-8 at offset 1 (see quelvaro-cli --help)"
  run -H $'a\xff' excel.txt
  expect_err "-H not UTF-8, a UTF-16 input" \
    "quelvaro-cli: excel.txt: is UTF-16LE, which the heading cannot be written in: it is not UTF-8 at offset 1"
  [[ -s out ]] && fail "-H not UTF-8, a UTF-16 input: wrote $(od -An -tx1 out | head -c 100)"
fi

finish

# The inputs' encoding: a heading given with -H is written in the encoding
# --encoding names (GBK, as Chinese Windows saves CSV files, and others);
# rows and headings from files pass as their bytes; an input that would mix
# two encodings in one output is refused, the -o file staying as it was.
source "$(dirname "$0")/lib.sh"

# 张三,8000 and 李四,9000 in GBK; 姓名 in GBK is \xd0\xd5\xc3\xfb.
bytes '\xd5\xc5\xc8\xfd,8000\r\n\xc0\xee\xcb\xc4,9000\r\n' >gbk.csv
bytes '\xd0\xd5\xc3\xfb,\xb9\xa4\xd7\xca\r\n' >heading-gbk
bytes '张三,8000\r\n' >utf8.csv
bytes 'a\r\n' >ascii
# 姓名 in UTF-8, with and without a byte order mark.
bytes '\xef\xbb\xbf姓名\r\n' >heading-bom
bytes '姓名\r\n' >heading-utf8
# Big5 四 is A5 7C, its second byte a |: 四"|螢幕
bytes '\xa5\x7c"|\xbf\xc3\xb9\xf5\r\n' >big5
# The second byte of Shift_JIS ソ (83 5C) is a backslash.
bytes 'k\\v\r\n\x83\x5c"\\x\r\n' >sjis
# A character cut in two by the program's reads (64 KiB each).
{
  head -c 65535 /dev/zero | tr '\0' x
  printf '张\r\n'
} >split
bytes 'old\r\n' >target
# GBK whose first row reads as UTF-8 too: 卢鹿 is \xc2\xac\xc2\xb9.
bytes '\xc2\xac\xc2\xb9,1000\r\n\xd5\xc5\xc8\xfd,8000\r\n' >gbk-utf8-like.csv
files=(gbk.csv heading-gbk heading-bom heading-utf8 big5 sjis utf8.csv ascii split target
  gbk-utf8-like.csv)

gbk_rows='\xd5\xc5\xc8\xfd,8000\r\n'
gbk_rows2='\xc0\xee\xcb\xc4,9000\r\n'
gbk_name='\xd0\xd5\xc3\xfb'
# arguments (split by ,) | result
cases=(
  "-H,姓名,--encoding,gbk,gbk.csv|$gbk_name\r\n$gbk_rows$gbk_name\r\n$gbk_rows2"
  "-H,姓名,--encoding,CP936,gbk.csv|$gbk_name\r\n$gbk_rows$gbk_name\r\n$gbk_rows2"
  "-H,姓名,--encoding=GB2312,--every,2,gbk.csv|$gbk_name\r\n$gbk_rows$gbk_rows2"
  '-H,€ 姓名,--encoding,gbk,ascii|\x80 \xd0\xd5\xc3\xfb\r\na\r\n'
  '-H,姓名,--encoding,big5,ascii|\xa9\x6d\xa6\x57\r\na\r\n'
  '-H,名前,--encoding,shift_jis,ascii|\x96\xbc\x91\x4f\r\na\r\n'
  '-H,이름,--encoding,euc-kr,ascii|\xc0\xcc\xb8\xa7\r\na\r\n'
  '-H,Né,--encoding,windows-1252,ascii|N\xe9\r\na\r\n'
  '-H,姓名,--encoding,utf-8,utf8.csv|姓名\r\n张三,8000\r\n'
  '-H,姓名,utf8.csv|姓名\r\n张三,8000\r\n'
  "-H,Name,gbk.csv|Name\r\n${gbk_rows}Name\r\n$gbk_rows2"
  "-n,1,gbk.csv|$gbk_rows$gbk_rows2"
  "-f,heading-gbk,--encoding,gbk,gbk.csv|$gbk_name,\xb9\xa4\xd7\xca\r\n$gbk_rows$gbk_name,\xb9\xa4\xd7\xca\r\n$gbk_rows2"
  "-H,H,--encoding,gbk,utf8.csv|H\r\n张三,8000\r\n"
  "-f,heading-bom,--encoding,gbk,gbk.csv|$gbk_name\r\n$gbk_rows$gbk_name\r\n$gbk_rows2"
  '-f,heading-bom,utf8.csv|姓名\r\n张三,8000\r\n'
  "-H,姓名,--encoding,gbk,gbk-utf8-like.csv|$gbk_name\r\n\xc2\xac\xc2\xb9,1000\r\n$gbk_name\r\n$gbk_rows"
)
# Records end only between characters: a delimiter that is the second byte
# of a character starts no field, so the quote after it opens none.
run --delimiter '|' --encoding big5 -H H big5
expect_out "big5, | in a character" 'H\r\n\xa5\x7c"|\xbf\xc3\xb9\xf5\r\n'
run --delimiter '\' --encoding sjis -n 1 sjis
expect_out "shift_jis, \\ in a character" 'k\\v\r\n\x83\x5c"\\x\r\n'
expect_results "${cases[@]}"
run -H 姓名 split
expect_status "a character cut in two by the reads" 0
[[ $(tail -c 7 out | od -An -tx1 | tr -d ' \n') == e5bca00d0a0d0a ]] ||
  [[ $(tail -c 5 out | od -An -tx1 | tr -d ' \n') == e5bca00d0a ]] ||
  fail "a character cut in two by the reads: ends $(tail -c 8 out | od -An -c)"
stdin=gbk.csv run -H 姓名 --encoding gbk
expect_out "GBK on standard input" "$gbk_name\r\n$gbk_rows$gbk_name\r\n$gbk_rows2"

# Inputs that are not UTF-8 under a heading that is (offsets count from the
# start of the input, byte order mark included).
bytes 'ab\xe5\xbc' >cut-at-end
bytes 'a\xc0\x80\r\n' >overlong
bytes 'a\xed\xa0\x80\r\n' >surrogate
bytes 'a\xf4\x90\x80\x80\r\n' >too-high
bytes '\xef\xbb\xbfa\r\n' >bom
bytes '中,1\r\n' >utf8-odd
bytes 'Caf\xe9,1\r\n' >cp1252
# The rows of a payroll in UTF-8: each of the first two is GBK by its bytes
# too, the third is not.
bytes '张三,8000\r\n李四,9000\r\n王小明,7000\r\n' >pay.csv
# UTF-8 larger than one read (64 KiB), all of it GBK by its bytes too.
{
  printf 'name,pay\r\n'
  for ((i = 0; i < 6000; i++)); do printf '张三,%d\r\n' "$i"; done
} >large-utf8
# 姓名<TAB>工号 CR LF in UTF-16LE and UTF-32LE, without a byte order mark.
bytes '\xd3\x59\x0d\x54\x09\x00\xe5\x5d\xf7\x53\x0d\x00\x0a\x00' >utf16le
bytes '\xd3\x59\x00\x00\x0d\x54\x00\x00\x09\x00\x00\x00' >utf32le
{
  head -c 300000 /dev/zero | tr '\0' x
  printf '\r\n\xd5\xc5\xc8\xfd\r\n'
} >late-gbk
files+=(cut-at-end overlong surrogate too-high bom late-gbk utf8-odd cp1252 utf16le utf32le pay.csv
  large-utf8)
utf8_hint="reads as UTF-8, but --encoding is gbk; name the input's encoding with --encoding utf-8"
# What a UTF-16 or UTF-32 input is told to do: Linux names iconv after the
# option, where it helps; Windows has no such command.
utf16_hint="it looks like UTF-16LE without a byte order mark: name it with --encoding utf-16le"
utf32_hint="it looks like UTF-32, which this program does not read: "
if $windows; then
  utf32_hint+="save it as UTF-8 or UTF-16"
else
  utf16_hint+=", or convert it (iconv -f UTF-16LE -t UTF-8)"
  utf32_hint+="convert it (iconv -f UTF-32 -t UTF-8)"
fi
hint="unlike the heading; name the input's encoding with --encoding, such as --encoding gbk"
# arguments (split by ,) | exit status | message
refusals=(
  "-H,姓名,gbk.csv|1|gbk.csv: not UTF-8 at offset 0, $hint"
  "-H,姓名,ascii,late-gbk|1|late-gbk: not UTF-8 at offset 300002, $hint"
  "-H,姓名,cut-at-end|1|cut-at-end: not UTF-8 at offset 2, ${hint%gbk}cp1252"
  "-H,姓名,overlong|1|overlong: not UTF-8 at offset 1, $hint"
  "-H,姓名,surrogate|1|surrogate: not UTF-8 at offset 1, $hint"
  "-H,姓名,too-high|1|too-high: not UTF-8 at offset 1, $hint"
  "-H,姓名,cp1252|1|cp1252: not UTF-8 at offset 3, ${hint%gbk}cp1252"
  "-H,H,utf16le|1|utf16le: not a text file: NUL byte at offset 5; $utf16_hint"
  "-H,H,utf32le|1|utf32le: not a text file: NUL byte at offset 2; $utf32_hint"
  "-H,姓名,--encoding,gbk,bom|1|bom: starts with a UTF-8 byte order mark, but --encoding is gbk"
  "-f,heading-bom,--encoding,gbk,bom|1|bom: starts with a UTF-8 byte order mark, but --encoding is gbk"
  "-f,heading-utf8,gbk.csv|1|gbk.csv: not UTF-8 at offset 0, $hint"
  "-f,heading-gbk,gbk.csv|1|heading-gbk: not UTF-8 at offset 0; name its encoding with --encoding, such as --encoding gbk"
  "-f,heading-utf8,--encoding,gbk,gbk.csv|1|heading-utf8: reads as UTF-8, but --encoding is gbk; save it in gbk, or as UTF-8 with a byte order mark to have it converted"
  "-H,姓名,--encoding,gbk,gbk.csv,cp1252|1|cp1252: not gbk at offset 3, unlike the heading; name the input's encoding with --encoding (utf-8 is the default)"
  "-H,姓名,--encoding,gbk,utf8.csv|1|utf8.csv: $utf8_hint"
  "-H,姓名,--encoding,gbk,pay.csv|1|pay.csv: $utf8_hint"
  "-H,姓名,--encoding,gbk,gbk.csv,utf8-odd|1|utf8-odd: $utf8_hint"
  "-f,heading-gbk,--encoding,gbk,utf8-odd|1|utf8-odd: $utf8_hint"
  "-f,heading-bom,--encoding,gbk,large-utf8|1|large-utf8: $utf8_hint"
  "-H,姓名,--encoding,big5,utf8.csv|1|utf8.csv: ${utf8_hint/gbk/big5}"
  "-H,이름,--encoding,euc-kr,pay.csv|1|pay.csv: ${utf8_hint/gbk/euc-kr}"
  "-H,姓名,--encoding,big5,ascii,overlong|1|overlong: not big5 at offset 1, unlike the heading; name the input's encoding with --encoding (utf-8 is the default)"
  "-H,😀,--encoding,gbk,gbk.csv|2|--heading: the heading holds 😀, which gbk cannot write (see quelvaro-cli --help)"
  "-H,姓名,--encoding,cp1252,gbk.csv|2|--heading: the heading holds 姓, which cp1252 cannot write (see quelvaro-cli --help)"
  "-H,姓名;工资,--encoding,big5,gbk.csv|2|--heading: the heading holds 资, which big5 cannot write (see quelvaro-cli --help)"
  "-H,H,--encoding,latin9,gbk.csv|2|--encoding: unknown encoding 'latin9'; known: utf-8, gbk (cp936), big5 (cp950), shift_jis (cp932), euc-kr (cp949), cp1252, utf-16, utf-16le, utf-16be (see quelvaro-cli --help)"
)
expect_refusals "${refusals[@]}"

# An input that reads as UTF-8 under a double-byte encoding is refused before
# any of its rows is written; standard output keeps the inputs before it.
run -H 姓名 --encoding gbk pay.csv
expect_status "UTF-8 under gbk" 1
expect_out "UTF-8 under gbk" ''
run -H 姓名 --encoding gbk gbk.csv pay.csv
expect_status "UTF-8 under gbk after GBK" 1
expect_out "UTF-8 under gbk after GBK" "$gbk_name\r\n$gbk_rows$gbk_name\r\n$gbk_rows2"
# Through a pipe, in pieces: the first tells.
parts=('张三李四王五赵六,1\r\n' '钱七,2\r\n')
run_in_pieces parts -H 姓名 --encoding gbk
expect_status "UTF-8 under gbk, in pieces" 1
expect_err "UTF-8 under gbk, in pieces" "quelvaro-cli: standard input: $utf8_hint"
expect_out "UTF-8 under gbk, in pieces" ''
parts=('\xc2\xac\xc2\xb9,1000\r\n' '\xd5\xc5\xc8\xfd,8000\r\n')
run_in_pieces parts -H 姓名 --encoding gbk
expect_status "GBK in pieces, UTF-8 by its first" 0
expect_out "GBK in pieces, UTF-8 by its first" \
  "$gbk_name\r\n\xc2\xac\xc2\xb9,1000\r\n$gbk_name\r\n$gbk_rows"

# A heading that is not UTF-8 itself is told apart (Linux: Windows makes its
# command line UTF-8 from UTF-16).
if ! $windows; then
  run -H $'a\xff' --encoding big5 ascii
  expect_err "-H not UTF-8" "quelvaro-cli: --heading: the heading is not UTF-8 at offset 1 (see quelvaro-cli --help)"
fi

# --help names the encodings.
run --help
grep -q '^  utf-8, gbk (cp936), big5 (cp950)' out || fail "--help: no list of encodings"

finish

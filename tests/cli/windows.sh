# What only the Windows program must show: standard input and output are
# binary (no CR LF rewriting, no end at Ctrl+Z), file names are Unicode, -o
# replaces a file whole and leaves nothing behind, also when Ctrl+C stops it.
source "$(dirname "$0")/lib.sh"
$windows || { echo "skipped: the program is no Windows one"; exit 0; }

# Ctrl+Z (\x1a) where a text-mode reader would stop, lone CR and LF bytes
# where a text-mode writer would add a CR.
bytes 'a\x1a\r\nb\rc\n\x1a' >binary
# arguments (split by ,) | result
binary_cases=(
  '-H,H|H\r\na\x1a\r\nH\r\nb\r\nH\r\nc\r\nH\r\n\x1a\r\n'
  '-H,H,--lf|H\na\x1a\nH\nb\nH\nc\nH\n\x1a\n'
)
for case in "${binary_cases[@]}"; do
  IFS='|' read -r arguments result <<<"$case"
  IFS=',' read -ra arguments <<<"$arguments"
  stdin=binary run "${arguments[@]}"
  expect_out "a file as standard input, ${arguments[*]}" "$result"
  # Pipes on both sides.
  cat binary | "$cli" "${arguments[@]}" 2>err | cat >out
  expect_out "pipes, ${arguments[*]}" "$result"
  run "${arguments[@]}" binary
  expect_out "a named file, ${arguments[*]}" "$result"
done

# An argument reaches the program as it was given, quotes, backslashes,
# blanks and all, though Windows hands it over inside one command line.
for heading in 'a "b" c\' '\"' ' ' '' $'姓名\t工资' 'x\\"y'; do
  bytes 'r' >row
  run -H "$heading" row
  printf '%s\r\nr\r\n' "$heading" >expected-bytes
  cmp -s expected-bytes out || fail "-H '$heading' arrived as '$(head -c 100 out)'"
  rm row expected-bytes
done

# Unicode file names: inputs, -o and messages.
mkdir 文件夹
bytes '张三\r\n' >工资表.csv
bytes 'old\r\n' >'文件夹/输出 ü.csv'
run -H 姓名 工资表.csv -o '文件夹/输出 ü.csv'
expect_status "Unicode names" 0
cp '文件夹/输出 ü.csv' out
expect_out "Unicode names" '姓名\r\n张三\r\n'
[[ $(ls -A 文件夹) == '输出 ü.csv' ]] || fail "Unicode names: the folder holds $(ls -A 文件夹)"
run -H 姓名 缺失.csv
expect_status "a missing Unicode name" 1
expect_err "a missing Unicode name" "quelvaro-cli: 缺失.csv: No such file or directory"
run -H 姓名 文件夹
expect_err "a Unicode folder" "quelvaro-cli: 文件夹: Is a directory"

# Rows and headings come out the same bytes whatever the locale's code page
# (the suites run in English Windows' 1252 and Chinese Windows' 936): a
# heading typed in Chinese over GBK, as Chinese Windows saves CSV, and over
# UTF-16, as Excel saves Unicode Text; a Chinese file name on top.
bytes '\xd5\xc5\xc8\xfd,8000\r\n' >工资表.csv
{
  printf '\xff\xfe'
  printf '姓名\t工资\r\n张三\t8000\r\n' | iconv -f UTF-8 -t UTF-16LE
} >工资表.txt
# arguments (split by ,) | what is written
typed_heading_cases=(
  '-H,姓名,--encoding,gbk,工资表.csv|\xd0\xd5\xc3\xfb\r\n\xd5\xc5\xc8\xfd,8000\r\n'
  '-H,月份,--tsv,工资表.txt|\xff\xfe\x08g\xfdN\r\x00\n\x00\xd3Y\rT\t\x00\xe5]D\x8d\r\x00\n\x00\x08g\xfdN\r\x00\n\x00 _\tN\t\x008\x000\x000\x000\x00\r\x00\n\x00'
)
for case in "${typed_heading_cases[@]}"; do
  IFS='|' read -r arguments result <<<"$case"
  IFS=',' read -ra arguments <<<"$arguments"
  run "${arguments[@]}"
  expect_status "${arguments[*]}, locale $LC_ALL" 0
  expect_out "${arguments[*]}, locale $LC_ALL" "$result"
done
rm 工资表.txt
bytes '张三\r\n' >工资表.csv

# -o over an existing, longer file; over one of the inputs; onto the NUL
# device, which is written directly.
bytes 'a\r\nb\r\n' >rows
bytes 'an older and longer text\r\n' >target
run -H H rows -o target
cp target out
expect_out "-o over a longer file" 'H\r\na\r\nH\r\nb\r\n'
run -H H target -o target
cp target out
expect_out "-o over its own input" 'H\r\nH\r\nH\r\na\r\nH\r\nH\r\nH\r\nb\r\n'
run -H H rows -o NUL
expect_status "-o NUL" 0
expect_files "-o over files" binary 文件夹 工资表.csv rows target

# Ctrl+C (Wine turns SIGINT into it) while the program waits for more input:
# the -o file stays as it was, and the temporary file beside it is gone.
bytes 'old\r\n' >target
mkfifo feed
"$cli" -H H -o target <feed 2>err &
pid=$!
exec 3>feed
bytes 'a\r\nb\r\n' >&3
for ((i = 0; i < 2000; i++)); do
  compgen -G '.target.quelvaro-*' >/dev/null && break
  sleep 0.05
done
compgen -G '.target.quelvaro-*' >/dev/null || fail "Ctrl+C: no temporary file seen"
kill -INT "$pid"
wait "$pid"
status=$?
exec 3>&-
rm feed
[[ $status -ne 0 ]] || fail "Ctrl+C: exit status 0"
[[ "$(cat target)" == $'old\r' ]] || fail "Ctrl+C: the -o file changed"
expect_files "Ctrl+C" binary 文件夹 工资表.csv rows target

# A message that standard error cannot take still reaches a debugger, which
# Wine shows in its trace, with what the program saw of its standard
# handles; the exit status is still the failure's.
WINEDEBUG=$wine_trace "${runner[@]}" "$3" "$cli_exe" -H H missing.csv </dev/null >out 2>wine-trace
status=$?
expect_status "standard error unwritable" 1
[[ -s out ]] && fail "standard error unwritable: wrote $(head -c 100 out)"
traced() { grep -q "OutputDebugString.*quelvaro-cli: $1" wine-trace || fail "$2: no trace '$1'"; }
traced 'missing.csv: No such file or directory' "standard error unwritable"
traced 'exit status 1, the run failed; standard input character device, output file, error file; writing to standard error failed with error 5' \
  "standard error unwritable"

# /? shows the help; any other argument that starts with a slash is a path.
run /?
expect_status "/?" 0
grep -q 'Usage:' out || fail "/? does not show the help: $(head -c 200 out err)"
bytes 'r\r\n' >rows
run -H H "$PWD/rows"
expect_out "a path that starts with /" 'H\r\nr\r\n'
run -H H /h
expect_err "/h, a path" "quelvaro-cli: /h: No such file or directory"

# Every example of the help runs in Command Prompt as it is written there,
# one batch file each. Wine's Command Prompt reads a batch file in its own
# code page, not UTF-8: the example in Chinese is left out (by its bytes: in
# the Chinese locale the range [ -~] holds no letters).
"$cli" --help >help 2>&1
mkdir examples
cd examples || exit 1
bytes 'Name,Pay\r\nAnn,10\r\n' >pay.csv
bytes 'Name\tPay\r\nAnn\t10\r\n' >pay.tsv
cp pay.csv march.csv
cp pay.tsv march.tsv
cp pay.tsv pay.txt
bytes 'Name\tPay\r\n' >heading.txt
bytes '@type pay.csv\r\n' >export-rows.cmd
cp "$cli_exe" quelvaro-cli.exe
sed -n '/^Examples/,/^$/p' ../help |
  grep -oE '(export-rows \| )?quelvaro-cli .*' | LC_ALL=C grep -v '[^ -~]' >examples
[[ $(wc -l <examples) -ge 10 ]] ||
  fail "the help shows $(wc -l <examples) examples: $(head -c 300 ../help)"
grep -qE "\\\$'|'|lpr" examples && fail "the help's examples quote as a POSIX shell does"
while read -r example; do
  printf '@%s\r\n' "$example" >example.cmd
  WINEDEBUG=$wine_trace "${runner[@]}" cmd /c example.cmd </dev/null >example.out 2>&1
  status=$?
  split_wine_trace example.out
  [[ $status -eq 0 ]] || fail "in Command Prompt, $example: exit status $status:" \
    "$(head -c 300 example.out)"
done <examples
cd .. || exit 1
grep -q -- '-f heading.txt' help && grep -q -- '-n 1' help && grep -q TAB help ||
  fail "the help does not say how to get a TAB into a heading in Command Prompt"

# Rows written to a console are its characters, whatever its code page; Wine
# hands them on to the terminal in UTF-8. Each row is shorter than the
# console's width, which Wine's console would break. Wine's console shows no
# character beyond U+FFFF.
# Messages go to a console as characters too. Without chcp, the console has
# the locale's own code page (437 in English Windows', 936 in Chinese), the
# one Command Prompt reads a batch file in: the cases with Chinese arguments
# run in the Chinese locale, their batch file in GBK.
# locale (* for both) | code page (- for the locale's) | arguments (split by
# ,) | what the terminal shows
bytes '张三\r\n' >utf8
bytes '\xd5\xc5\xc8\xfd\r\n' >gbk
printf '姓名,工资\r\n张三,8000\r\n' | iconv -f UTF-8 -t UTF-16LE >utf16
awk 'BEGIN { for (i = 1; i <= 60000; i++) printf "张三李四王五%d\r\n", i }' >many
awk 'BEGIN { for (i = 1; i <= 60000; i++) printf "h\n张三李四王五%d\n", i }' >many-shown
console_cases=(
  '*|437|-H,h,utf8|h\n张三\n'
  '*|936|-H,h,utf8|h\n张三\n'
  '*|437|-H,h,--encoding,gbk,gbk|h\n张三\n'
  '*|437|-H,h,many|many-shown'
  '*|-|-n,1,--encoding,utf-16le,utf16|姓名,工资\n张三,8000\n'
  'zh_CN.UTF-8|-|-H,姓名,工资表.csv|姓名\n张三\n'
  'zh_CN.UTF-8|-|-H,h,缺失.csv|quelvaro-cli: 缺失.csv: No such file or directory\n'
)
for case in "${console_cases[@]}"; do
  IFS='|' read -r locale code_page arguments shown <<<"$case"
  [[ $locale == "*" || $locale == "$LC_ALL" ]] || continue
  [[ -f $shown ]] && cp "$shown" expected || bytes "$shown" >expected
  chcp=
  [[ $code_page == - ]] || chcp="@chcp $code_page >nul"$'\r\n'
  printf '%s@"%s" %s\r\n' "$chcp" "$("${runner[@]}" winepath -w "$cli_exe" \
    </dev/null 2>/dev/null | tr -d '\r')" "${arguments//,/ }" >console.utf8
  if [[ $locale == zh_CN.UTF-8 ]]; then
    iconv -f UTF-8 -t GBK console.utf8 >console.cmd
  else
    mv console.utf8 console.cmd
  fi
  timeout 300 script -qec "$(printf '%q ' "${runner[@]}") cmd /c console.cmd" /dev/null \
    </dev/null >terminal 2>&1
  sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' terminal | tr -d '\r' >shown
  cmp -s expected shown ||
    fail "a console at code page $code_page, locale $LC_ALL, ${arguments//,/ }: shows" \
      "$(head -c 100 shown | od -An -c)"
done

finish

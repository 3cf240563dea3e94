# Every kind of bad input: one line on standard error naming the file and the
# cause, exit status 2 for a wrong command line and 1 for a failure at run
# time, and the -o file as it was, with no temporary file left beside it.
source "$(dirname "$0")/lib.sh"

bytes 'a\r\nb\r\n' >rows
bytes 'old\r\n' >target
mkdir folder
bytes 'a\r\nb\0c\r\n' >with-nul
bytes '\xef\xbb\xbfa\r\n\0' >bom-nul
{
  head -c 300000 /dev/zero | tr '\0' 'x'
  printf '\r\n\0'
} >late-nul
bytes 'Name\0Pay' >heading-nul
bytes '\xef\xbb\xbf\0' >heading-bom-nul
bytes '\0N\0a\0\r\0\n' >utf16be
bytes '\xfe\xffN\0a' >heading-utf16
bytes 'a\0\0\0b' >nuls
head -c $((16 * 1024 * 1024 + 1)) /dev/zero | tr '\0' h >heading-too-large
ln -s loop1 loop2
ln -s loop2 loop1
files=(rows target folder with-nul bom-nul late-nul heading-nul heading-bom-nul utf16be
  heading-utf16 nuls heading-too-large loop1 loop2)

# Checks the last run against a status and a message, with -o target given
# and nothing written anywhere.
expect_failure() {  # name, status, message
  expect_status "$1" "$2"
  expect_err "$1" "$3"
  [[ -s out ]] && fail "$1: wrote to standard output"
  [[ "$(cat target)" == $'old\r' ]] || fail "$1: the -o file changed"
  expect_files "$1" "${files[@]}"
}

usage="(see quelvaro-cli --help)"
# arguments (split by ,) | message
usage_cases=(
  'rows|no heading: give one of -H TEXT, -f FILE or -n N '"$usage"
  '--every,2,rows|no heading: give one of -H TEXT, -f FILE or -n N '"$usage"
  '-H,H,-n,1,rows|give only one heading: -H TEXT, -f FILE or -n N '"$usage"
  '-H,H,-f,rows,rows|give only one heading: -H TEXT, -f FILE or -n N '"$usage"
  '-f,rows,-n,2,rows|give only one heading: -H TEXT, -f FILE or -n N '"$usage"
  '-n,0,rows|--header-lines: expected a whole number of at least 1, not '"'0' $usage"
  '-n,-2,rows|--header-lines: expected a whole number of at least 1, not '"'-2' $usage"
  '--header-lines,two,rows|--header-lines: expected a whole number of at least 1, not '"'two' $usage"
  '-n,1.5,rows|--header-lines: expected a whole number of at least 1, not '"'1.5' $usage"
  '-n,99999999999999999999,rows|--header-lines: '"'99999999999999999999' is too large a count $usage"
  '-H,H,--every,0,rows|--every: expected a whole number of at least 1, not '"'0' $usage"
  '-H,H,--every,-1,rows|--every: expected a whole number of at least 1, not '"'-1' $usage"
  '-H,H,--every,,rows|--every: expected a whole number of at least 1, not '"'' $usage"
  '-H,H,--bogus,rows|The following argument was not expected: --bogus '"$usage"
  '-H|--heading: 1 required TEXT missing '"$usage"
  '-H,a,-H,b|--heading: given more than once; give it once '"$usage"
  '-H,a,--heading=b|--heading: given more than once; give it once '"$usage"
  '-H,a,rows,-o,other|--output: given more than once; give it once '"$usage"
  '-f,-|standard input cannot be both the heading file and an input '"$usage"
  '-f,-,rows,-|standard input cannot be both the heading file and an input '"$usage"
  '-f|--heading-file: 1 required FILE missing '"$usage"
  '-H,H,rows,--every|--every: 1 required N missing '"$usage"
  '-H,H,rows,-o|--output: 1 required FILE missing '"$usage"
  '-f,,rows|--heading-file: the FILE name is empty '"$usage"
  '--heading-file=,rows|--heading-file: the FILE name is empty '"$usage"
  '--header-lines=,rows|--header-lines: expected a whole number of at least 1, not '"'' $usage"
  '-H,H,--every=,2,rows|--every: expected a whole number of at least 1, not '"'' $usage"
)
for case in "${usage_cases[@]}"; do
  IFS='|' read -r arguments message <<<"$case"
  IFS=',' read -ra arguments <<<"$arguments"
  run -o target "${arguments[@]}"
  expect_failure "${arguments[*]}" 2 "quelvaro-cli: $message"
done

# Linux names iconv after the option, Windows only the option.
utf16="; it looks like UTF-16BE without a byte order mark: name it with --encoding utf-16be"
$windows || utf16+=", or convert it (iconv -f UTF-16BE -t UTF-8)"
# arguments (split by ,) | message; each also runs with the other inputs
# fine, so that nothing is written before the failure is found
runtime_cases=(
  '-H,H,rows,missing|missing: No such file or directory'
  '-H,H,folder,rows|folder: Is a directory'
  '-H,H,rows/x|rows/x: Not a directory'
  '-f,missing,rows|missing: No such file or directory'
  '-f,folder,rows|folder: Is a directory'
  '-H,H,with-nul|with-nul: not a text file: NUL byte at offset 4'
  '-n,1,bom-nul|bom-nul: not a text file: NUL byte at offset 6'
  '-n,3,bom-nul|bom-nul: not a text file: NUL byte at offset 6'
  '-n,2,with-nul|with-nul: not a text file: NUL byte at offset 4'
  '-H,H,late-nul|late-nul: not a text file: NUL byte at offset 300002'
  '-f,heading-nul,rows|heading-nul: not a text file: NUL byte at offset 4'
  '-f,heading-bom-nul,rows|heading-bom-nul: not a text file: NUL byte at offset 3'
  '-f,/dev/zero,rows|/dev/zero: not a text file: NUL byte at offset 0'
  '-f,heading-too-large,rows|heading-too-large: too large for a heading (more than 16 MiB)'
  '-H,H,nuls|nuls: not a text file: NUL byte at offset 1'
  "-n,1,utf16be|utf16be: not a text file: NUL byte at offset 0$utf16"
  "-f,heading-utf16,rows|heading-utf16: not UTF-16BE: it ends with half a character, the byte at offset 4"
  '-f,rows,rows|rows: heading file is also an input (rows)'
  '-f,/dev/stdin,rows,-|/dev/stdin: heading file is also an input (standard input)'
  '-f,/dev/stdin|/dev/stdin: heading file is also an input (standard input)'
  "-H,H,,rows|'': No such file or directory"
  '-f,loop1,rows|loop1: Too many levels of symbolic links'
)
not_on_windows "the cases that name /dev/ files (Linux's devices)"
for case in "${runtime_cases[@]}"; do
  IFS='|' read -r arguments message <<<"$case"
  $windows && [[ $arguments == */dev/* ]] && continue
  IFS=',' read -ra arguments <<<"$arguments"
  run "${arguments[@]}" -o target
  expect_failure "${arguments[*]}" 1 "quelvaro-cli: $message"
done

# An option written --name= has an empty value: it never takes the argument
# after it (here target) as its value.
# arguments (split by ,) | message
empty_value_cases=(
  '-H,H,--output=,target|--output: the FILE name is empty'
  '-H,H,-o,,target|--output: the FILE name is empty'
  '--heading-file=,target|--heading-file: the FILE name is empty'
)
for case in "${empty_value_cases[@]}"; do
  IFS='|' read -r arguments message <<<"$case"
  IFS=',' read -ra arguments <<<"$arguments"
  stdin=rows run "${arguments[@]}"
  expect_failure "${arguments[*]}" 2 "quelvaro-cli: $message $usage"
done

# A name that would break the message in two is quoted as the shell would.
run -H H rows $'two\nlines' $'tab\there' -o target
expect_failure "a name with a newline" 1 "quelvaro-cli: \$'two\\nlines': No such file or directory"
run -H H $'it\'s\x01' -o target
expect_failure "a name with a quote and a control" 1 \
  "quelvaro-cli: \$'it\\'s\\x01': No such file or directory"

# An -o that cannot be written.
run -H H rows -o folder
expect_failure "-o a folder" 1 "quelvaro-cli: folder: Is a directory"
run -H H rows -o missing/out
# Linux names the folder where the new file is made (Windows' own message
# is kept by its file layer).
missing_folder="missing/: cannot make the file that replaces missing/out: No such file or directory"
$windows && missing_folder="missing/out: No such file or directory"
expect_failure "-o in a missing folder" 1 "quelvaro-cli: $missing_folder"
run -H H rows -o rows/out
expect_failure "-o under a file" 1 "quelvaro-cli: rows/out: Not a directory"
run -H H rows -o loop1
expect_failure "-o a loop of links" 1 "quelvaro-cli: loop1: Too many levels of symbolic links"
if ! $windows; then
  run -H H rows -o /dev/fd/9
  expect_failure "-o a descriptor not open" 1 "quelvaro-cli: /dev/fd/9: Bad file descriptor"
fi

# Every input is looked at before anything is written, on standard output too.
for missing in missing folder; do
  run -H H rows "$missing" rows
  expect_status "rows, $missing, rows to standard output" 1
  [[ -s out ]] && fail "rows, $missing, rows to standard output: wrote before failing"
done

# An input that is the file standard output goes to; -o takes it in safely.
cp rows same
files+=(same)
"$cli" -H H rows same >>same 2>err
status=$?
expect_status "an input appended to itself" 1
expect_err "an input appended to itself" "quelvaro-cli: same: input file is output file"
"$cli" -H H - <same >>same 2>err
status=$?
expect_err "standard input appended to itself" \
  "quelvaro-cli: standard input: input file is output file"
cmp -s rows same || fail "an input appended to itself: the file changed"
run -H H same -o same
expect_status "an input written over itself with -o" 0
[[ "$(cat same)" == "$(printf 'H\r\na\r\nH\r\nb\r')" ]] || fail "-o over the input itself"

# A NUL in standard input, after some rows, under -o.
stdin=with-nul run -H H -o target
expect_failure "NUL in standard input" 1 \
  "quelvaro-cli: standard input: not a text file: NUL byte at offset 4"

# When an input fails, standard output keeps what was whole before the
# fault: every earlier input, and the failing input's whole rows. It ends at
# a row's end, then comes the message.
bytes 'a,1\r\nb,"2\r\n' >unclosed
bytes 'x\r\ny\xffz\r\n' >not-utf8
yes 'row,"1,2"' | head -n 100000 >many
files+=(unclosed not-utf8 many)
# arguments (split by ,) | output | message
keep_cases=(
  '--csv,-H,h,rows,unclosed|h\r\na\r\nh\r\nb\r\nh\r\na,1\r\n|unclosed: a quoted field is not closed at the end; its record begins on line 2'
  '-H,H,rows,with-nul|H\r\na\r\nH\r\nb\r\nH\r\na\r\n|with-nul: not a text file: NUL byte at offset 4'
  '-n,1,rows,with-nul|a\r\nb\r\n|with-nul: not a text file: NUL byte at offset 4'
  '-H,名,rows,not-utf8|名\r\na\r\n名\r\nb\r\n名\r\nx\r\n|not-utf8: not UTF-8 at offset 4, unlike the heading; name the input'"'"'s encoding with --encoding, such as --encoding cp1252'
)
for case in "${keep_cases[@]}"; do
  IFS='|' read -r arguments result message <<<"$case"
  IFS=',' read -ra arguments <<<"$arguments"
  run "${arguments[@]}"
  expect_status "${arguments[*]}" 1
  expect_out "${arguments[*]}" "$result"
  expect_err "${arguments[*]}" "quelvaro-cli: $message"
done
# Far more than is written at once before the failure: all of it, uncut.
"$cli" --csv -H h many >expected
bytes 'h\r\na,1\r\n' >>expected
run --csv -H h many unclosed
cmp -s out expected || fail "a large input, then an unclosed quote: $(wc -c <out) bytes written" \
  "instead of $(wc -c <expected), ending $(tail -c 20 out | od -An -c | tr -s ' ')"

only_linux_from_here "an unreadable file (no POSIX modes; Wine's folder is the tester's own)" \
  "and a full disk (/dev/full is a Linux device)"

# An input that cannot be read; as root, the program runs as nobody for it.
bytes 'secret\r\n' >unreadable
chmod 000 unreadable
files+=(unreadable)
as_user=()
if [[ $(id -u) -eq 0 ]]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod 666 target
fi
if "${as_user[@]}" test -x "$cli"; then
  "${as_user[@]}" "$cli" -H H rows unreadable -o target >out 2>err
  status=$?
  expect_failure "unreadable input" 1 "quelvaro-cli: unreadable: Permission denied"
  "${as_user[@]}" "$cli" -f unreadable rows -o target >out 2>err
  status=$?
  expect_failure "unreadable heading file" 1 "quelvaro-cli: unreadable: Permission denied"
  # A writable file in a folder that is not: the folder is what refuses.
  mkdir locked
  bytes 'old\r\n' >locked/target
  chmod 666 locked/target
  chmod 555 locked
  "${as_user[@]}" "$cli" -H H rows -o locked/target >out 2>err
  status=$?
  expect_status "-o in a folder not writable" 1
  expect_err "-o in a folder not writable" \
    "quelvaro-cli: locked/: cannot make the file that replaces locked/target: Permission denied"
  [[ "$(cat locked/target)" == $'old\r' ]] || fail "-o in a folder not writable: the file changed"
  chmod 755 locked
  rm -r locked
else
  echo "skipped: the unreadable input (the program is out of nobody's reach)"
fi

# A standard descriptor closed at start stays unused: the program's own
# files never take its number, and using it fails as it would.
"$cli" -H H -o target <&- >out 2>err
status=$?
expect_failure "standard input closed" 1 "quelvaro-cli: standard input: Bad file descriptor"
"$cli" -H H rows - -o target <&- >out 2>err
status=$?
expect_failure "standard input closed, among files" 1 \
  "quelvaro-cli: standard input: Bad file descriptor"
"$cli" -H H rows >&- 2>err
status=$?
expect_status "standard output closed" 1
expect_err "standard output closed" "quelvaro-cli: standard output: Bad file descriptor"
"$cli" -n 5 rows -o target 2>&- >out
status=$?
expect_status "standard error closed" 0
[[ -s target ]] && fail "standard error closed: the warning went into the -o file: $(cat target)"
bytes 'old\r\n' >target

# A full disk, on standard output and through -o.
"$cli" -H H rows >/dev/full 2>err
status=$?
expect_status "standard output full" 1
expect_err "standard output full" "quelvaro-cli: standard output: No space left on device"
on_one_processor=("${one_processor[@]}")
run -H H rows
on_one_processor=()
mv out out-one
"$cli" -H H rows >expected
cmp -s expected out-one || fail "on one processor: wrote another output"
on_one_processor=("${one_processor[@]}")
run -H H rows -o /dev/full
on_one_processor=()
expect_status "-o /dev/full on one processor" 1
expect_err "-o /dev/full on one processor" "quelvaro-cli: /dev/full: No space left on device"
run -H H rows -o /dev/full
expect_status "-o /dev/full" 1
expect_err "-o /dev/full" "quelvaro-cli: /dev/full: No space left on device"
[[ -c /dev/full ]] || fail "-o /dev/full: /dev/full is no longer the device"
for asked in --help --version; do
  "$cli" "$asked" >/dev/full 2>err
  status=$?
  expect_status "$asked to a full disk" 1
  expect_err "$asked to a full disk" "quelvaro-cli: standard output: No space left on device"
done

finish

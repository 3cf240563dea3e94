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
files=(rows target folder with-nul bom-nul late-nul heading-nul heading-bom-nul)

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
  '-H,a,-H,b|--heading: At Most 1 required but received 2 '"$usage"
  '-H,a,rows,-o,other|--output: At Most 1 required but received 2 '"$usage"
  '-f,-|standard input cannot be both the heading file and an input '"$usage"
  '-f,-,rows,-|standard input cannot be both the heading file and an input '"$usage"
)
for case in "${usage_cases[@]}"; do
  IFS='|' read -r arguments message <<<"$case"
  IFS=',' read -ra arguments <<<"$arguments"
  run -o target "${arguments[@]}"
  expect_failure "${arguments[*]}" 2 "quelvaro-cli: $message"
done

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
  '-H,H,late-nul|late-nul: not a text file: NUL byte at offset 300002'
  '-f,heading-nul,rows|heading-nul: not a text file: NUL byte at offset 4'
  '-f,heading-bom-nul,rows|heading-bom-nul: not a text file: NUL byte at offset 3'
)
for case in "${runtime_cases[@]}"; do
  IFS='|' read -r arguments message <<<"$case"
  IFS=',' read -ra arguments <<<"$arguments"
  run "${arguments[@]}" -o target
  expect_failure "${arguments[*]}" 1 "quelvaro-cli: $message"
done

# An -o that cannot be written.
run -H H rows -o folder
expect_failure "-o a folder" 1 "quelvaro-cli: folder: Is a directory"
run -H H rows -o missing/out
expect_failure "-o in a missing folder" 1 "quelvaro-cli: missing/out: No such file or directory"
run -H H rows -o rows/out
expect_failure "-o under a file" 1 "quelvaro-cli: rows/out: Not a directory"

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
else
  echo "skipped: the unreadable input (the program is out of nobody's reach)"
fi

# A full disk, on standard output and through -o.
"$cli" -H H rows >/dev/full 2>err
status=$?
expect_status "standard output full" 1
expect_err "standard output full" "quelvaro-cli: standard output: No space left on device"
run -H H rows -o /dev/full
expect_status "-o /dev/full" 1
expect_err "-o /dev/full" "quelvaro-cli: /dev/full: No space left on device"
[[ -c /dev/full ]] || fail "-o /dev/full: /dev/full is no longer the device"

finish

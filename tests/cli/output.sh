# -o: the file is replaced whole when everything succeeded, keeps its
# permissions, may be one of the inputs, is written through a symbolic link
# and directly when it is no regular file, and an interrupted run leaves it
# as it was with no temporary file beside it.
source "$(dirname "$0")/lib.sh"

bytes 'Name\r\nann\r\nbob\r\n' >pay
expected='Name\r\nann\r\nName\r\nbob\r\n'

check_modes=true
not_on_windows "the -o file's mode (Windows has no POSIX modes)" || check_modes=false

# mode of the existing file, or the umask for a new one | mode afterwards
mode_cases=('640|640' '604|604' '755|755' 'umask 022|644' 'umask 077|600')
for case in "${mode_cases[@]}"; do
  IFS='|' read -r before after <<<"$case"
  rm -f target
  if [[ $before == umask* ]]; then
    (${before} && "$cli" -n 1 pay -o target) >out 2>err
  else
    bytes 'an older and longer text\r\n' >target
    chmod "$before" target
    "$cli" -n 1 pay -o target >out 2>err
  fi
  status=$?
  expect_status "-o with $before" 0
  [[ -s out || -s err ]] && fail "-o with $before: wrote to standard output or error"
  cp target out
  expect_out "-o with $before" "$expected"
  ! $check_modes || [[ $(stat -c %a target) == "$after" ]] || fail "-o with $before: mode $(stat -c %a target)"
  expect_files "-o with $before" pay target
done

# The input itself as the output.
cp pay same
run -n 1 same pay -o same
cp same out
expect_out "-o over its own input" "$expected$expected"
expect_files "-o over its own input" pay same target

only_linux_from_here "symbolic links (Wine shows a Unix link as the file it points to)," \
  "FIFOs (Windows has none) and POSIX signals (windows.sh stops the program with Ctrl+C)"

# Through a symbolic link the file it points to is replaced; the link stays.
mkdir real
bytes 'old\r\n' >real/file
ln -s real/file link
run -n 1 pay -o link
[[ -L link ]] || fail "-o through a link: the link is gone"
cp real/file out
expect_out "-o through a link" "$expected"
expect_files "-o through a link" pay same target real link
[[ $(ls -A real) == file ]] || fail "-o through a link: real/ holds $(ls -A real)"

# A dangling link gets its target made where it points; the link stays.
ln -s real/new dangling
ln -s dangling to-dangling
run -n 1 pay -o to-dangling
expect_status "-o through a dangling link" 0
[[ -L dangling && -L to-dangling ]] || fail "-o through a dangling link: a link is gone"
cp real/new out
expect_out "-o through a dangling link" "$expected"
expect_files "-o through a dangling link" pay same target real link dangling to-dangling
rm -f dangling to-dangling real/new

# One of the program's own descriptors named as a file is written through,
# at its place and in its mode (here appending), as without -o.
for name in /dev/stdout /dev/fd/1 /proc/self/fd/1 /dev/fd/3; do
  bytes 'old\r\n' >log
  "$cli" -n 1 pay -o "$name" >>log 3>>log 2>err
  status=$?
  expect_status "-o $name" 0
  cp log out
  expect_out "-o $name appended to a file" "old\r\n$expected"
  expect_files "-o $name" pay same target real link log
done
"$cli" -n 1 pay -o /dev/stdout | cat >out
expect_out "-o /dev/stdout into a pipe" "$expected"
cp pay log
"$cli" -n 1 log -o /dev/stdout >>log 2>err
status=$?
expect_status "-o /dev/stdout appended to its own input" 1
expect_err "-o /dev/stdout appended to its own input" "quelvaro-cli: log: input file is output file"
cmp -s pay log || fail "-o /dev/stdout appended to its own input: the file changed"
rm log

# The replaced file keeps its owner and group where the system lets us (as
# root); where it does not, the file becomes the runner's, keeping its mode
# but a set-user-ID or set-group-ID bit that was for someone else.
if [[ $(id -u) -eq 0 ]] && setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$cli"; then
  mkdir shared
  chmod 777 shared
  bytes 'old\r\n' >shared/theirs
  chown 65534:65534 shared/theirs
  chmod 640 shared/theirs
  run -n 1 pay -o shared/theirs
  [[ $(stat -c %u:%g:%a shared/theirs) == 65534:65534:640 ]] ||
    fail "-o as root: owner, group and mode $(stat -c %u:%g:%a shared/theirs)"
  cp shared/theirs out
  expect_out "-o as root over another's file" "$expected"
  bytes 'old\r\n' >shared/roots
  chmod 6777 shared/roots
  setpriv --reuid=65534 --regid=65534 --clear-groups "$cli" -n 1 pay -o shared/roots >out 2>err
  status=$?
  expect_status "-o over root's file as nobody" 0
  [[ $(stat -c %u:%g:%a shared/roots) == 65534:65534:777 ]] ||
    fail "-o over root's file as nobody: owner, group and mode $(stat -c %u:%g:%a shared/roots)"
  cp shared/roots out
  expect_out "-o over root's file as nobody" "$expected"
  [[ $(ls -A shared | tr '\n' ' ') == 'roots theirs ' ]] || fail "-o in shared/: $(ls -A shared)"
  rm -r shared
else
  echo "skipped: owner and group of the replaced file (needs root)"
fi

# A FIFO is written directly: no temporary file, no rename over it.
mkfifo fifo
cat fifo >from-fifo &
run -n 1 pay -o fifo
wait
[[ -p fifo ]] || fail "-o to a FIFO: it is no longer a FIFO"
cp from-fifo out
expect_out "-o to a FIFO" "$expected"
rm fifo from-fifo

# Stopped by any signal that ends it while it works: the file stays, no
# temporary file. (A background job of a script starts with INT and QUIT
# ignored; env gives every signal its default action again.)
for signal in TERM HUP INT QUIT USR1 USR2 ALRM XCPU XFSZ VTALRM PROF PIPE RTMIN; do
  bytes 'old\r\n' >target
  mkfifo feed
  env --default-signal "$cli" -H H -o target <feed 2>err &
  pid=$!
  exec 3>feed
  bytes 'a\r\nb\r\n' >&3
  for ((i = 0; i < 2000; i++)); do
    compgen -G '.target.quelvaro-*' >/dev/null && break
    sleep 0.05
  done
  compgen -G '.target.quelvaro-*' >/dev/null || fail "SIG$signal: no temporary file seen"
  kill -"$signal" "$pid"
  wait "$pid"
  status=$?
  exec 3>&-
  rm feed
  expect_status "SIG$signal" $((128 + $(kill -l "$signal")))
  [[ "$(cat target)" == $'old\r' ]] || fail "SIG$signal: the -o file changed"
  expect_files "SIG$signal" pay same target real link
done

# Past the limit on the size of a file (ulimit -f, in KiB): the same.
bytes 'old\r\n' >target
yes row | head -c 100000 >rows
(
  ulimit -f 16
  exec "$cli" -H H rows -o target 2>err
)
status=$?
expect_status "over the file size limit" $((128 + $(kill -l XFSZ)))
[[ "$(cat target)" == $'old\r' ]] || fail "over the file size limit: the -o file changed"
expect_files "over the file size limit" pay same target real link rows

# -o - is standard output, as - is standard input.
run -H H rows -o -
expect_status "-o -" 0
"$cli" -H H rows >expected
cmp -s out expected || fail "-o -: wrote another output than plain standard output"
[[ -e ./- ]] && fail "-o -: made a file named -"

finish

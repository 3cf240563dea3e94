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

# A FIFO is written directly: no temporary file, no rename over it.
mkfifo fifo
cat fifo >from-fifo &
run -n 1 pay -o fifo
wait
[[ -p fifo ]] || fail "-o to a FIFO: it is no longer a FIFO"
cp from-fifo out
expect_out "-o to a FIFO" "$expected"
rm fifo from-fifo

# Stopped by a signal while it works: the file stays, no temporary file.
for signal in TERM HUP; do
  bytes 'old\r\n' >target
  mkfifo feed
  "$cli" -H H -o target <feed 2>err &
  pid=$!
  exec 3>feed
  bytes 'a\r\nb\r\n' >&3
  for ((i = 0; i < 100; i++)); do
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

finish

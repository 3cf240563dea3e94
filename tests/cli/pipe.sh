# A reader that goes away (| head) ends the program quietly, also when the
# shell left SIGPIPE ignored.
source "$(dirname "$0")/lib.sh"

yes $'Name\tPay\r' | head -c 20000000 >rows
# Killed by SIGPIPE; Windows has no signals, and the program ends with 1.
pipe_status=141
$windows && pipe_status=1
for mode in default ignored; do
  if [[ $mode == ignored ]]; then trap '' PIPE; fi
  "$cli" -H H rows 2>err | head -c 13 >out
  statuses=("${PIPESTATUS[@]}")
  trap - PIPE
  expect_out "| head, SIGPIPE $mode" 'H\r\nName\tPay\r\n'
  [[ -s err ]] && fail "| head, SIGPIPE $mode: said $(head -c 300 err)"
  [[ ${statuses[0]} -eq $pipe_status ]] || fail "| head, SIGPIPE $mode: exit status ${statuses[0]}"
done
# On Windows the quiet end still leaves a trace for a debugger, which Wine
# shows in its trace.
if $windows; then
  WINEDEBUG=$wine_trace "$cli" -H H rows 2>err | head -c 13 >out
  split_wine_trace err
  [[ -s err ]] && fail "| head: said $(head -c 300 err)"
  grep -q "OutputDebugString.*quelvaro-cli: exit status 1, standard output's reader went away" \
    wine-trace || fail "| head: no trace of the reader going away"
fi

# An input that pauses (tail -f log | quelvaro-cli) gets its whole rows
# written before the program waits for more; the row in progress waits for
# its end, so that the output never ends inside a row. A start of one or two
# bytes is not held to see whether a byte order mark follows, nor, under a
# double-byte encoding, a start too short to tell whether it is UTF-8 (卢鹿
# in GBK, \xc2\xac\xc2\xb9, is also UTF-8).
# arguments (split by ,) | first piece | written while the input waits | the
# rest | written in the end
paused_cases=(
  '-H,H|a\r\nb|H\r\na\r\n|\r\n|H\r\na\r\nH\r\nb\r\n'
  '-H,H|a\n|H\r\na\r\n|b|H\r\na\r\nH\r\nb\r\n'
  '-H,H|\n|H\r\n\r\n||H\r\n\r\n'
  '-H,H|a\r|H\r\na\r\n|\nb\r|H\r\na\r\nH\r\nb\r\n'
  '-H,H|\xef\xbb\xbfa\n|\xef\xbb\xbfH\r\na\r\n||\xef\xbb\xbfH\r\na\r\n'
  '-H,姓名,--encoding,gbk|\xc2\xac\xc2\xb9\r\n|\xd0\xd5\xc3\xfb\r\n\xc2\xac\xc2\xb9\r\n|\xd5\xc5\r\n|\xd0\xd5\xc3\xfb\r\n\xc2\xac\xc2\xb9\r\n\xd0\xd5\xc3\xfb\r\n\xd5\xc5\r\n'
  # UTF-16, paused in the middle of a unit.
  '-H,H|\xff\xfea\0\r\0\n\0b\0\r|\xff\xfeH\0\r\0\n\0a\0\r\0\n\0|\0\n\0|\xff\xfeH\0\r\0\n\0a\0\r\0\n\0H\0\r\0\n\0b\0\r\0\n\0'
)
mkfifo feed
for case in "${paused_cases[@]}"; do
  IFS='|' read -r arguments first waiting rest end <<<"$case"
  IFS=',' read -ra arguments <<<"$arguments"
  "$cli" "${arguments[@]}" <feed >out 2>err &
  pid=$!
  exec 3>feed
  bytes "$first" >&3
  bytes "$waiting" >expected
  for ((i = 0; i < 2000; i++)); do
    cmp -s out expected && break
    sleep 0.05
  done
  cmp -s out expected ||
    fail "$first, paused: wrote '$(od -An -c out | tr -s ' ')' while it waited"
  bytes "$rest" >&3
  exec 3>&-
  wait "$pid"
  expect_out "$first, paused, once it ends" "$end"
done

# A writer that never pauses, a row every two milliseconds, gets its rows
# written while it goes on (for a minute at most). Under a double-byte
# encoding the look for UTF-8 at the start ends too: before 5000 rows, less
# than the 64 KiB that would end it by filling the buffer. The rows are
# counted from the program's first read (Wine takes seconds to start on a
# busy machine, while the rows would fill the pipe).
# arguments (split by ,) | rows written at most before the first is out
trickle_cases=('-H,H|30000' '-H,姓名,--encoding,gbk|5000')
for case in "${trickle_cases[@]}"; do
  IFS='|' read -r arguments rows <<<"$case"
  IFS=',' read -ra arguments <<<"$arguments"
  : >out
  "$cli" "${arguments[@]}" <feed >out 2>err &
  pid=$!
  python3 - "$rows" "$(dirname "$0")" <<'WRITER' || fail "${arguments[*]}, a steady trickle: nothing written while it came"
import os, sys, time
sys.path.insert(0, sys.argv[2])
from feed_pieces import wait_until_read
with open("feed", "wb", buffering=0) as feed:
    feed.write(b"row 0\r\n")
    if not wait_until_read(feed.fileno()):
        sys.exit(1)
    for row in range(1, int(sys.argv[1])):
        feed.write(b"row %d\r\n" % row)
        if os.path.getsize("out") > 0:
            sys.exit(0)
        time.sleep(0.002)
sys.exit(1)
WRITER
  wait "$pid"
done
rm feed

finish

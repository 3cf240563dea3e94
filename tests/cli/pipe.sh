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

# An input that pauses (tail -f log | quelvaro-cli) gets its whole rows
# written before the program waits for more; the row in progress waits for
# its end, so that the output never ends inside a row.
mkfifo feed
"$cli" -H H <feed >out 2>err &
pid=$!
exec 3>feed
bytes 'a\r\nb' >&3
bytes 'H\r\na\r\n' >expected
for ((i = 0; i < 200; i++)); do
  cmp -s out expected && break
  sleep 0.05
done
cmp -s out expected || fail "a paused input: wrote '$(od -An -c out | tr -s ' ')' while it waited"
bytes '\r\n' >&3
exec 3>&-
wait "$pid"
expect_out "a paused input, once it ends" 'H\r\na\r\nH\r\nb\r\n'
rm feed

finish

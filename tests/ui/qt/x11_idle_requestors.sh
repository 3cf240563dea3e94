#!/usr/bin/env bash
# The real program on a private X server, its copied result of some 20 MB,
# more than one X request holds, asked for by a requestor that never reads
# the pieces (x11_idle_requestor.py): twenty times over, and once under
# twenty names in a MULTIPLE request. The program's peak memory grows by at
# most a few copies of the result, not one for each request, and the
# clipboard still hands the whole result to a reader that reads it.
# Usage: x11_idle_requestors.sh QUELVARO
set -euo pipefail

program=$1
here=$(dirname "$0")
work=$(mktemp -d)
# shellcheck source=tests/ui/x11_session.sh
source "$here/../x11_session.sh"
requestor_pid=
trap 'end_processes "$requestor_pid"; cleanup' EXIT

status_mib() { awk -v field="$1:" '$1 == field { print int($2 / 1024) }' "/proc/$program_pid/status"; }
answered() { grep -qx answered "$work/requestor.log"; }

start_xvfb 1280x1024x24

start_program "$program"

awk 'BEGIN { for (i = 0; i < 600000; i++) printf "%d\t张三\t销售部\t%d.00\r\n", i, 5000 + i % 9000 }' \
  >"$work/sheet"
# Process with an empty heading: an empty line before each row.
awk '{ sub(/\r$/, ""); print ""; print }' "$work/sheet" >"$work/expected"
offer "$work/sheet"
click_paste Button1 120 208 81 41
click Button3 40 360 57 41
click Button4 40 440 57 41
expect_copied "$work/expected" "the result"

result_mib=$(($(stat -c %s "$work/expected") / 1048576))
# Room for three copies of the result beyond what the program holds now, or
# its peak so far if that is higher.
bound=$(($(status_mib VmRSS) + 3 * result_mib))
peak=$(status_mib VmHWM)
((bound >= peak)) || bound=$peak
for mode in separate multiple; do
  : >"$work/requestor.log"
  /usr/bin/python3 "$here/x11_idle_requestor.py" "$work/requestor.log" "$mode" 20 \
    2>"$work/requestor-errors.log" &
  requestor_pid=$!
  watching "$requestor_pid" requestor retry 3000 answered ||
    fail "$mode: the program did not answer the requests"
  clipboard_is "$work/expected" ||
    fail "$mode: with requests left unread, the clipboard does not hand out the result"
  peak=$(status_mib VmHWM)
  ((peak <= bound)) ||
    fail "$mode: 20 unread requests for a $result_mib MiB result took the program's VmHWM to $peak MiB (bound $bound MiB)"
  echo "$mode: VmHWM $peak MiB (bound $bound MiB)"
  end_processes "$requestor_pid"
  requestor_pid=
done
echo "PASS: requests never read cost the program a few copies of its result at most"

#!/usr/bin/env bash
# The real window program on a whole sheet: 1,048,576 rows of about 60 bytes
# go onto the X clipboard with xclip, and Paste, Process and Copy are clicked
# with xdotool on a private X server. After each step, once the program is
# idle again, it prints how long the step kept the program busy and the
# program's peak memory so far (VmHWM), next to the size of the rows. Last,
# what Copy added before anyone read the result, what reading it added, and
# the peak above the program's start against the text its boxes hold.
# Goals: Copy adds nothing until read; a read adds at most one passing copy
# of the result; the peak above the start is at most twice the text the
# boxes hold (the rows and the result, each with its line breaks as the box
# keeps them; the commands' undo steps hold the boxes' earlier text, none
# here).
# Needs xvfb, xclip and xdotool (tools/packages-test.txt).
# Usage: bash bench/window_memory.sh [BUILD_DIR]   (default build/release)
set -euo pipefail

build=${1:-build/release}
program=$build/ui/qt/quelvaro
[[ -x "$program" ]] || { echo "no program at $program" >&2; exit 1; }
work=$(mktemp -d)
# shellcheck source=tests/ui/x11_session.sh
source "$(dirname "$0")/../tests/ui/x11_session.sh"
trap cleanup EXIT

cpu_ticks() { awk '{print $14 + $15}' "/proc/$program_pid/stat"; }
peak_mib() { awk '/VmHWM/ {printf "%.0f", $2 / 1024}' "/proc/$program_pid/status"; }

# Waits until the program has used no processor time for half a second and
# prints the seconds of processor time it used since the click.
settle() {  # ticks before the step
  local before=$1 last now
  last=$(cpu_ticks)
  while :; do
    sleep 0.5
    now=$(cpu_ticks)
    [[ $now -eq $last ]] && break
    last=$now
  done
  awk -v t="$((now - before))" -v hz="$(getconf CLK_TCK)" 'BEGIN {printf "%.2f", t / hz}'
}

# Offers the file on the clipboard; a whole sheet is not read back to check it,
# it is enough that xclip answers.
offer_sheet() {
  [[ -n "$clip_pid" ]] && { kill "$clip_pid" 2>/dev/null; wait "$clip_pid" 2>/dev/null || true; }
  xclip -selection clipboard -i -quiet <"$1" >/dev/null 2>&1 &
  clip_pid=$!
  retry 600 offered "$1" || { echo "xclip did not take the clipboard" >&2; exit 1; }
}
offered() { xclip -selection clipboard -o -t TARGETS >/dev/null 2>&1; }
click() { xdotool mousemove --window "$window" $(($1 + $3 / 2)) $(($2 + $4 / 2)) click 1; }

step() {  # name, left, top, width, height
  local before
  before=$(cpu_ticks)
  click "$2" "$3" "$4" "$5"
  printf '%-8s %6s s of processor time, peak memory %5s MiB\n' "$1" "$(settle "$before")" "$(peak_mib)"
}

awk -v rows="${ROWS:-1048576}" 'BEGIN {
  split("张伟 李娜 王芳 刘洋 陈静 Smith", names, " "); split("销售部 财务部 技术部 行政部", parts, " ")
  for (i = 0; i < rows; i++)
    printf "%d\t%s\t%s\t2024-%02d-%02d\t%d.00\t%d.50\tA%d\r\n", 100000 + i, names[i % 6 + 1],
      parts[i % 4 + 1], 1 + i % 12, 1 + i % 28, 5000 + (i * 37) % 9000, 100 + (i * 13) % 2000,
      10000 + (i * 7) % 90000
}' >"$work/rows"
printf '序号\t姓名\t部门\t日期\t工资\tbonus\r\n' >"$work/heading"
echo "rows: ${ROWS:-1048576}, $(($(stat -c %s "$work/rows") / 1048576)) MiB of UTF-8"

start_xvfb 1280x1024x24

"$program" >/dev/null 2>&1 &
program_pid=$!
retry 3000 find_window '^Quelvaro$' || fail "no window named Quelvaro appeared"
settle "$(cpu_ticks)" >/dev/null
start_peak=$(peak_mib)
printf '%-8s %6s   peak memory %5s MiB\n' start "" "$start_peak"

offer_sheet "$work/rows"
step Paste 120 208 81 41
offer_sheet "$work/heading"
step Paste 440 208 81 41 >/dev/null
step Process 40 360 57 41
processed_peak=$(peak_mib)
step Copy 40 440 57 41
copied_peak=$(peak_mib)
before=$(cpu_ticks)
xclip -selection clipboard -o >"$work/copied"
printf '%-8s %6s s of processor time, peak memory %5s MiB (%d lines read back)\n' read \
  "$(settle "$before")" "$(peak_mib)" "$(wc -l <"$work/copied")"

# The result box holds the result with CR LF where the clipboard has LF.
result_mib=$((($(stat -c %s "$work/copied") + $(wc -l <"$work/copied")) / 1048576))
held_mib=$(($(stat -c %s "$work/rows") / 1048576 + result_mib))
echo
echo "Copy added $((copied_peak - processed_peak)) MiB before the result was read (goal: nothing)"
echo "reading it added $(($(peak_mib) - copied_peak)) MiB; the result is $result_mib MiB (goal: at most one copy)"
awk -v peak="$(($(peak_mib) - start_peak))" -v held="$held_mib" 'BEGIN {
  printf "peak above the start: %d MiB, %.2fx the %d MiB the boxes hold (goal: at most 2x)\n",
    peak, peak / held, held }'

#!/usr/bin/env bash
# End to end: the real program on a private X server, as a user drives it. Rows
# and a heading go onto the X clipboard with xclip, the buttons are clicked
# with xdotool, the result is read back from the X clipboard with xclip, and
# the window is closed, after which the program must end with exit code 0.
# Usage: x11_end_to_end.sh QUELVARO X_CLOSE_WINDOW
set -euo pipefail

program=$1
close_window=$2
work=$(mktemp -d)
xvfb_pid=
program_pid=
clip_pid=

cleanup() {
  set +e
  local pid
  for pid in "$clip_pid" "$program_pid" "$xvfb_pid"; do
    if [[ -n "$pid" ]]; then
      kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.log; do
    [[ -s "$log" ]] && { echo "--- $(basename "$log")"; cat "$log"; } >&2
  done
  exit 1
}

# Runs the command until it succeeds, at most TRIES times 0.1 s apart.
retry() {
  local tries=$1
  shift
  for ((try = 0; try < tries; try++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

line_written() { [[ $(wc -l <"$1") -ge 1 ]]; }
not_running() { ! kill -0 "$1" 2>/dev/null; }
clipboard_is() { xclip -selection clipboard -o 2>/dev/null | cmp -s - "$1"; }
find_window() { window=$(xdotool search --onlyvisible --name '^Quelvaro$' 2>/dev/null | head -n1) && [[ -n "$window" ]]; }

# Offers the file's text on the clipboard, the way another program's copy does.
offer() {
  xclip -selection clipboard -i -quiet <"$1" >"$work/xclip.log" 2>&1 &
  clip_pid=$!
  retry 100 clipboard_is "$1" || fail "xclip did not take the clipboard"
}

# Clicks at the middle of a button; the window sits at the design's place, as
# there is no window manager to move it.
click() {  # name, left, top, width, height
  xdotool mousemove --window "$window" $(($2 + $4 / 2)) $(($3 + $5 / 2)) click 1 ||
    fail "cannot click $1"
}
paste_source() { click Button1 120 208 81 41; }
paste_insert() { click Button2 440 208 81 41; }
process() { click Button3 40 360 57 41; }
copy_result() { click Button4 40 440 57 41; }

# Copy takes the clipboard over from xclip, which then ends; what the program
# puts there is read back and compared with what is expected.
expect_copied() {  # expected file, what
  retry 300 not_running "$clip_pid" || fail "$2: the program did not take the clipboard"
  wait "$clip_pid" 2>/dev/null || true
  clip_pid=
  xclip -selection clipboard -o >"$work/copied" || fail "$2: cannot read the clipboard"
  cmp -s "$work/copied" "$1" || {
    echo "expected:" >&2
    od -c "$1" >&2
    echo "copied:" >&2
    od -c "$work/copied" >&2
    fail "$2: the clipboard does not hold the result"
  }
}

: >"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
retry 300 line_written "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb

"$program" >"$work/program.log" 2>&1 &
program_pid=$!
window=
retry 300 find_window || fail "no window named Quelvaro appeared"
geometry=$(xdotool getwindowgeometry "$window")
[[ "$geometry" == *"Position: 283,143"* && "$geometry" == *"Geometry: 678x601"* ]] ||
  fail "window not at its designed place and size: $geometry"

# Rows as a spreadsheet copies them: tabs between cells, CR LF after each row,
# Chinese text and an emoji; the second row keeps its blanks.
printf '张三\t销售部\t8500\r\n  李四\t😀\t7800 \r\n' >"$work/rows"
offer "$work/rows"
paste_source
# Process with the insert box still empty: an empty line before every row.
process
copy_result
printf '\n张三\t销售部\t8500\n\n  李四\t😀\t7800 \n' >"$work/expected"
expect_copied "$work/expected" "empty heading"

# The heading row, copied with a leading TAB and its final break: pasting it
# into the insert box trims both.
printf '\t姓名\t部门\t工资\r\n' >"$work/heading"
offer "$work/heading"
paste_insert
process
copy_result
printf '姓名\t部门\t工资\n张三\t销售部\t8500\n姓名\t部门\t工资\n  李四\t😀\t7800 \n' >"$work/expected"
expect_copied "$work/expected" "heading"

"$close_window" "$window" || fail "cannot ask the window to close"
retry 300 not_running "$program_pid" || fail "the program did not end when its window closed"
status=0
wait "$program_pid" || status=$?
program_pid=
[[ $status -eq 0 ]] || fail "the program ended with exit code $status"
echo "PASS: paste, process and copy through the X clipboard; exit code 0"

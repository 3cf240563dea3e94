#!/usr/bin/env bash
# The real program on a private X server, pasting text that another program
# offers in one plain-text form only: xclip offers each form by its own
# target name, Paste is clicked with xdotool, Process and Copy run, and the
# result is read back from the X clipboard.
# Usage: x11_clipboard_forms.sh QUELVARO
set -euo pipefail

program=$1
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
find_window() { window=$(xdotool search --onlyvisible --name '^Quelvaro$' 2>/dev/null | head -n1) && [[ -n "$window" ]]; }
offered_as() { xclip -selection clipboard -o -t "$2" 2>/dev/null | cmp -s - "$1"; }
targets_are() { [[ $(xclip -selection clipboard -o -t TARGETS 2>/dev/null | grep -cv '^TARGETS$') -eq 1 ]]; }

# Offers the file on the clipboard under one target name only.
offer() {  # file, target
  [[ -n "$clip_pid" ]] && { kill "$clip_pid" 2>/dev/null; wait "$clip_pid" 2>/dev/null || true; }
  xclip -selection clipboard -t "$2" -i -quiet <"$1" >"$work/xclip.log" 2>&1 &
  clip_pid=$!
  retry 100 offered_as "$1" "$2" || fail "xclip did not offer $2"
  retry 100 targets_are || fail "xclip offers more than $2"
}

click() { xdotool mousemove --window "$window" $(($2 + $4 / 2)) $(($3 + $5 / 2)) click 1 || fail "cannot click $1"; }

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

printf '姓名\t部门\r\n' >"$work/heading"
printf '张三\t销售部\r\n李四\t😀\n王五\r' >"$work/rows"
printf '姓名\t部门\n张三\t销售部\n姓名\t部门\n李四\t😀\n姓名\t部门\n王五\n' >"$work/expected"

for target in 'text/plain;charset=utf-8' 'UTF8_STRING' 'text/plain'; do
  offer "$work/rows" "$target"
  click Button1 120 208 81 41
  offer "$work/heading" "$target"
  click Button2 440 208 81 41
  click Button3 40 360 57 41
  click Button4 40 440 57 41
  # Copy takes the clipboard over from xclip, which then ends.
  retry 300 not_running "$clip_pid" || fail "$target: the program did not take the clipboard"
  wait "$clip_pid" 2>/dev/null || true
  clip_pid=
  xclip -selection clipboard -o >"$work/copied" || fail "$target: cannot read the clipboard"
  cmp -s "$work/copied" "$work/expected" || {
    od -c "$work/copied" >&2
    fail "$target: the rows offered as $target did not come through"
  }
done
echo "PASS: text offered only as text/plain;charset=utf-8, UTF8_STRING or text/plain pastes"

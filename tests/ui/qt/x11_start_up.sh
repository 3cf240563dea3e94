#!/usr/bin/env bash
# The real program's start on a private X server: what the command line and the
# screen's density may and may not change. The window always opens with its top
# left corner at 283,143 screen pixels and ignores every argument, Qt's own
# options included; the font and the controls scale with the density, which the
# environment (QT_SCALE_FACTOR) or the X resource Xft.dpi sets. In each case
# the buttons are clicked where the scaled design puts them, and paste, process
# and copy must give the expected result through the X clipboard.
# Usage: x11_start_up.sh QUELVARO X_CLOSE_WINDOW X_WINDOW_PIXEL
set -euo pipefail

program=$1
close_window=$2
window_pixel=$3
work=$(mktemp -d)
# shellcheck source=tests/ui/x11_session.sh
source "$(dirname "$0")/../x11_session.sh"
trap cleanup EXIT

# The scale of the case that runs, as a fraction.
num=1
den=1
# Design pixels to screen pixels, rounded half up.
scaled() { echo $(((2 * $1 * num + den) / (2 * den))); }

# The middle of a span of design pixels, in screen pixels.
middle() { echo $((((2 * $1 + $2) * num + den) / (2 * den))); }

# Clicks at the middle of a button, where the scaled design puts it.
click() {  # name, left, top, width, height
  xdotool mousemove --window "$window" "$(middle "$2" "$4")" "$(middle "$3" "$5")" click 1 ||
    fail "cannot click $1"
}

# Left to right, the source box's text area is white at its left edge and its
# vertical scroll bar is at its right edge; a mirrored layout swaps them.
left_to_right() {
  local text bar
  text=$("$window_pixel" "$window" "$(middle 32 0)" "$(middle 100 0)")
  bar=$("$window_pixel" "$window" "$(middle 313 0)" "$(middle 100 0)")
  [[ $text == ffffff && $bar != ffffff ]] || {
    echo "left edge $text, right edge $bar" >"$work/pixels"
    return 1
  }
}
expect_left_to_right() {  # what
  retry 600 left_to_right || fail "$1: the source box is mirrored: $(cat "$work/pixels")"
}

# The design's place and size hold where they fit on the screen; where they
# do not, the window is kept on it: expected_place and expected_size say so.
expected_place=283,143
expected_size=
expect_placed() {  # what
  local geometry size
  size=${expected_size:-"$(scaled 678)x$(scaled 601)"}
  placed() {
    geometry=$(xdotool getwindowgeometry "$window") &&
      [[ "$geometry" == *"Position: $expected_place "* && "$geometry" == *"Geometry: $size"* ]]
  }
  retry 600 placed || fail "$1: window not at $expected_place with a client area of $size: $geometry"
}

# Starts the program with the given environment and arguments, uses it once,
# closes it and expects exit code 0.
run_case() {  # what, env assignments..., --, arguments...
  local what=$1
  shift
  local env=()
  while [[ $1 != -- ]]; do
    env+=("$1")
    shift
  done
  shift
  env "${env[@]}" "$program" "$@" >"$work/program.log" 2>&1 &
  program_pid=$!
  retry 3000 find_window '^Quelvaro$' || fail "$what: no window named Quelvaro appeared"
  expect_placed "$what"
  expect_left_to_right "$what"

  printf '张三\t8500\r\n李四\t7800\r\n' >"$work/rows"
  offer "$work/rows"
  click_paste Button1 120 208 81 41
  printf '\t姓名\t工资\r\n' >"$work/heading"
  offer "$work/heading"
  click_paste Button2 440 208 81 41
  click Button3 40 360 57 41
  click Button4 40 440 57 41
  printf '姓名\t工资\n张三\t8500\n姓名\t工资\n李四\t7800\n' >"$work/expected"
  expect_copied "$work/expected" "$what"

  expect_placed "$what, after use"
  close_and_expect_success "$close_window" "$what"
  echo "PASS: $what"
}

# The screen is large enough for the window at every scale of these cases.
start_xvfb 2400x1800x24

# Each of Qt's own options would show: -reverse puts the boxes' scroll bars on
# the left, the others retitle, move, shrink or hide the window, or connect to
# a display that is not there. A file named on the command line is not read.
printf 'not for the window\r\n' >"$work/named"
run_case "the command line is not read" -- \
  -reverse -qwindowtitle Hello -qwindowgeometry 300x200+10+10 -platform offscreen \
  -display :99 -name Other "$work/named"
if xdotool search --name '^Hello$' >/dev/null 2>&1; then fail "a window took the title Hello"; fi

num=2
run_case "QT_SCALE_FACTOR=2" QT_SCALE_FACTOR=2 --

num=3
den=2
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t144\n')" ||
  fail "cannot set Xft.dpi"
run_case "Xft.dpi 144" --
xprop -root -remove RESOURCE_MANAGER

# A screen too small for the window at twice the scale: 1356x1202 at 283,143
# would run off its right and bottom edges. The window keeps its width, moved
# left to fit, and takes the screen's height.
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=
start_xvfb 1600x1000x24
num=2
den=1
expected_place=244,0
expected_size=1356x1000
run_case "QT_SCALE_FACTOR=2 on a screen of 1600x1000" QT_SCALE_FACTOR=2 --

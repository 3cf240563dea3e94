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
# shellcheck source=tests/ui/x11_session.sh
source "$(dirname "$0")/../x11_session.sh"
trap cleanup EXIT

# The buttons at their places in the design; the window sits at the design's place, as
# there is no window manager to move it.
paste_source() { click Button1 120 208 81 41; }
paste_insert() { click Button2 440 208 81 41; }
process() { click Button3 40 360 57 41; }
copy_result() { click Button4 40 440 57 41; }

start_xvfb 1280x1024x24

start_program "$program"
placed() {
  geometry=$(xdotool getwindowgeometry "$window") &&
    [[ "$geometry" == *"Position: 283,143"* && "$geometry" == *"Geometry: 678x601"* ]]
}
retry 600 placed || fail "window not at its designed place and size: $geometry"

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
# Copy selects the whole result, which becomes the primary selection as well.
xclip -selection primary -o >"$work/primary" || fail "cannot read the primary selection"
cmp -s "$work/primary" "$work/expected" || fail "the primary selection does not hold the result"

# A heading typed over the pasted one. Only keys the keyboard has: xdotool
# types any other character by lending it a spare key for a moment, and a
# busy program may look the key up after it was taken back. Characters beyond
# the Basic Multilingual Plane, typed and committed by an input method, are
# the box test's.
xdotool mousemove --window "$window" 480 120 click 1 key ctrl+a type 'A b C' ||
  fail "cannot type into the insert box"
process
# Copy lent the result box's text to the clipboard: with the box changed since,
# the clipboard still holds the result that was copied.
clipboard_is "$work/expected" || fail "the clipboard lost the copied result when the box changed"
copy_result
printf 'A b C\n张三\t销售部\t8500\nA b C\n  李四\t😀\t7800 \n' >"$work/expected"
expect_copied "$work/expected" "typed heading"

# A sheet too large for one X request goes through the X clipboard in pieces
# both ways: xclip sends the rows in pieces of about a megabyte, the program
# its result of some 20 MB in pieces of its X server's largest request. The
# clicks queue up while the paste takes its pieces.
offer "$work/heading"
click_paste Button2 440 208 81 41
awk 'BEGIN { for (i = 0; i < 400000; i++) printf "%d\t张三\t销售部\t%d.00\r\n", i, 5000 + i % 9000 }' \
  >"$work/sheet"
offer "$work/sheet"
paste_source
process
copy_result
awk '{ sub(/\r$/, ""); print "姓名\t部门\t工资"; print }' "$work/sheet" >"$work/expected"
expect_copied "$work/expected" "a sheet of $(($(stat -c %s "$work/sheet") / 1048576)) MiB"

# A middle click pastes the primary selection another program holds, here
# into the emptied source box.
xdotool mousemove --window "$window" 160 120 click 1 key ctrl+a Delete || fail "cannot empty the source box"
printf '行一\r\n行二\r\n' >"$work/picked"
xclip -selection primary -i -quiet <"$work/picked" >/dev/null 2>&1 &
clip_pid=$!
primary_is() { xclip -selection primary -o 2>/dev/null | cmp -s - "$1"; }
retry 1200 primary_is "$work/picked" || fail "xclip did not take the primary selection"
xdotool mousemove --window "$window" 160 120 click 2 || fail "cannot middle-click the source box"
process
copy_result
printf '姓名\t部门\t工资\n行一\n姓名\t部门\t工资\n行二\n' >"$work/expected"
retry 3000 clipboard_is "$work/expected" || fail "middle click: the clipboard does not hold the result"
# Copy took the primary selection as well, which ends xclip.
end_processes "$clip_pid" || true
clip_pid=

close_and_expect_success "$close_window" "closing"
echo "PASS: paste, process and copy through the X clipboard, typing, a large sheet, a middle click; exit code 0"

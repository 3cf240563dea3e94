#!/usr/bin/env bash
# End to end: the real quelvaro.exe under Wine on a private X server, as a user
# drives it. Rows and headings go onto the X clipboard with xclip, which Wine
# hands on as the Windows clipboard; the buttons are clicked with xdotool; the
# result is read back from the X clipboard; keys go in through xdotool. Also the
# launch show state, a command that runs out of memory, a paste of 100,000
# rows, a monitor of another density, and the exit code after the window
# closes. Prints how long Paste, Process and Copy of the 100,000 rows took.
#
# Usage: wine_end_to_end.sh QUELVARO_EXE PRESS_BUTTON_EXE
# Uses WINEPREFIX when it names an initialised prefix, and makes one otherwise;
# the test runs on its own linked copy of it, so that its Wine server is its
# own and can be stopped at the end without touching anyone else's programs.
set -euo pipefail

program=$(realpath "$1")
press_button=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d "$PWD/wine_end_to_end.XXXXXX")
xvfb_pid=
watchdog_pid=
program_pid=
clip_pid=

# shellcheck source=tests/ui/win32/wine_lib.sh
source "$here/wine_lib.sh"

# The session's own clean-up, offer and expect_copied take the place of the
# shared ones. Clean-up ends the watchdog first, and Wine's server before the
# X server it draws on.
cleanup() {
  set +e
  local pid
  [[ -z "$watchdog_pid" ]] || pkill -P "$watchdog_pid" sleep
  for pid in "$watchdog_pid" "$clip_pid" "$program_pid"; do
    if [[ -n "$pid" ]]; then
      kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
    fi
  done
  stop_wine
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL: stopped, or out of time" >&2; exit 1' INT TERM
# The test ends itself, cleaning up, before CTest would kill it outright and
# leave Xvfb and Wine behind.
(
  sleep 1500
  kill -TERM $$
) </dev/null >/dev/null 2>&1 &
watchdog_pid=$!

# Offers the file's text on the clipboard, the way another program's copy does,
# once the xclip of the text offered before has ended. Wine takes the X
# clipboard into the Windows one in a process of its own, a moment later: the
# offer stands once the Windows clipboard holds the text, as far as its first
# NUL and but for the CRs Wine adds before LFs.
offer() {
  if [[ -n "$clip_pid" ]]; then
    kill "$clip_pid" 2>/dev/null || true
    wait "$clip_pid" 2>/dev/null || true
  fi
  xclip -selection clipboard -i -quiet <"$1" >"$work/xclip.log" 2>&1 &
  clip_pid=$!
  retry 1200 clipboard_is "$1" || fail "xclip did not take the clipboard"
  tr -d '\r' <"$1" | sed -z q | tr -d '\0' >"$work/offered"
  retry 3000 windows_clipboard_is "$work/offered" || fail "Wine did not take the offered text"
}
windows_clipboard_is() {
  timeout 120 "$loader" "$press_button" clipboard </dev/null 2>>"$work/press.log" | tr -d '\r' |
    cmp -s - "$1"
}

# Clicks at the middle of a button. Wine's X window is the window's client
# area, so the design's client coordinates apply as they are.
# The click reaches the program a moment later; the next step waits until the
# program has handled it and is done with its command, so that a paste takes
# the text offered before it.
click() {  # ButtonN, left, top, width, height
  click_only "$@"
  timeout 900 "$loader" "$press_button" clicked "${1#Button}" </dev/null >/dev/null \
    2>>"$work/press.log" || fail "the program did not handle the click on $1"
}
click_only() {  # ButtonN, left, top, width, height
  xdotool mousemove --window "$window" $(($2 + $4 / 2)) $(($3 + $5 / 2)) click 1 ||
    fail "cannot click $1"
}
paste_source() { click Button1 120 208 81 41; }
paste_insert() { click Button2 440 208 81 41; }
process() { click Button3 40 360 57 41; }
copy_result() { click Button4 40 440 57 41; }

# Copy takes the clipboard over from xclip, which then ends; what the program
# puts there is read back and compared with what is expected. Wine gives the
# X clipboard LF for the box's CR LF.
expect_copied() {  # expected file, what
  retry 3000 not_running "$clip_pid" || fail "$2: the program did not take the clipboard"
  wait "$clip_pid" 2>/dev/null || true
  clip_pid=
  expect_clipboard "$1" "$2"
}

expect_clipboard() {  # expected file, what
  local try
  for ((try = 0; try < 50; try++)); do
    timeout 120 xclip -selection clipboard -o >"$work/copied" 2>/dev/null &&
      cmp -s "$work/copied" "$1" && return 0
    sleep 0.1
  done
  echo "expected (first lines):" >&2
  head -c 400 "$1" | od -c >&2
  echo "copied (first lines):" >&2
  head -c 400 "$work/copied" | od -c >&2
  fail "$2: the clipboard does not hold the result"
}

start_xvfb 1280x1024x24
use_wine_prefix "$work/prefix"
now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

# --- the design's place and size, and the launch show state ----------------

start_program "$program"
# The X window is the client area; around it Wine keeps a frame of equal width
# on the left, right and bottom and the caption on top, which together make
# the design's outer 694 x 640 at 283, 143.
geometry=$(xdotool getwindowgeometry "$window")
read -r x y < <(sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p' <<<"$geometry")
read -r w h < <(sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' <<<"$geometry")
border=$((x - 283))
((border >= 0 && y > 143 && x + w + border == 283 + 694 && y + h + border == 143 + 640)) ||
  fail "window not at its designed place and size: $geometry"
# The program's icon reaches the window.
xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (' || fail "the window has no icon"
xprop -id "$window" _NET_WM_STATE | grep -q MAXIMIZED && fail "opened maximised unasked"
close_program

start_program "$program" /max
xprop -id "$window" _NET_WM_STATE | grep -q '_NET_WM_STATE_MAXIMIZED_VERT' ||
  fail "launched maximised, the window is not: $(xprop -id "$window" _NET_WM_STATE)"
close_program

start_program "$program" /min
xprop -id "$window" WM_HINTS | grep -q 'Iconic' ||
  fail "launched minimised, the window is not: $(xprop -id "$window" WM_HINTS)"
close_program

# The error box: a window other than the main one whose name is the program's.
# xdotool matches names regardless of case.
other_windows() {
  xdotool search --onlyvisible --all --pid "$program_pid" --name '^quelvaro$' 2>/dev/null |
    grep -vx "$window"
}
box_gone() { ! other_windows >/dev/null; }

# --- the commands -------------------------------------------------------------

start_program "$program"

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
# into the insert box trims both. Pasting twice gives the same.
printf '\t姓名\t部门\t工资\r\n' >"$work/heading"
offer "$work/heading"
paste_insert
paste_insert
process
copy_result
printf '姓名\t部门\t工资\n张三\t销售部\t8500\n姓名\t部门\t工资\n  李四\t😀\t7800 \n' >"$work/expected"
expect_copied "$work/expected" "heading"

# CR, LF and CR LF each end a row; LF CR is two breaks; a final break adds no
# row; the text ends at its first NUL, in the source and in the heading.
printf 'a\nb\rc\r\n\n\rd\0e\r\nf' >"$work/rows"
offer "$work/rows"
paste_source
paste_source
printf ' H \0junk' >"$work/heading"
offer "$work/heading"
paste_insert
process
copy_result
printf 'H\na\nH\nb\nH\nc\nH\n\nH\n\nH\nd\n' >"$work/expected"
expect_copied "$work/expected" "breaks and NUL"

# An empty source empties the result box; Copy of the empty box leaves the
# clipboard as it was.
: >"$work/empty"
printf 'x' >"$work/x"
offer "$work/empty"
paste_source
process
offer "$work/x"
copy_result
expect_clipboard "$work/x" "copy of an empty result"

# Keys: a heading typed into the insert box with a final Enter goes in as
# typed; Tab moves on from box to button without typing a TAB, and Space
# presses the button that has the focus: Button1, Button2, Button3, then Memo3
# and Button4.
printf 'a' >"$work/rows"
offer "$work/rows"
paste_source
offer "$work/empty"
paste_insert
xdotool mousemove --window "$window" 400 100 click 1
xdotool type --delay 50 'H'
xdotool key Return Tab Tab Tab space Tab Tab space
printf 'H\n\na\n' >"$work/expected"
expect_copied "$work/expected" "typed heading, Enter and Tab"

# --- a command that fails -------------------------------------------------------

# 10,000 rows under a heading of 200,000 characters make a result of 4 GB:
# beyond the 3 GB of address space a 64-bit program gets here, and beyond all
# that a 32-bit one can address. 32-bit Wine gets no limit: it reserves much
# of its address space as it starts, and a limit may keep it from starting.
if [[ $program_bits == 64 ]]; then
  memory_limit=3000000 start_program "$program"
else
  start_program "$program"
fi
awk 'BEGIN { for (i = 1; i <= 10000; i++) printf "r%d\r\n", i }' >"$work/rows"
awk 'BEGIN { printf " "; for (i = 1; i <= 200000; i++) printf "H"; printf "\r\n" }' >"$work/heading"
offer "$work/rows"
paste_source
offer "$work/heading"
paste_insert
# The error box takes the focus, so the click is not waited for here.
click_only Button3 40 360 57 41
error_box() { box=$(other_windows | head -n1) && [[ -n "$box" ]]; }
retry 3000 error_box || fail "out of memory: no error box"
# The error box carries the program's name as its caption. A click on its OK
# button, at the middle of its bottom, closes it, and the window carries on.
# With no window manager to keep the box on top, it is raised first.
press_ok() {
  local bw=0 bh=0
  box_gone && return 0
  read -r bw bh < <(xdotool getwindowgeometry "$box" 2>/dev/null |
    sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
  xdotool windowraise "$box" mousemove --window "$box" $((bw / 2)) $((bh - 22)) click 1 \
    >/dev/null 2>&1
  retry 600 box_gone
}
retry 20 press_ok || {
  for w in $(xdotool search --name quelvaro 2>/dev/null); do
    echo "window $w: $(xdotool getwindowname "$w") $(xdotool getwindowgeometry "$w" | tr '\n' ' ')"
  done >&2
  fail "out of memory: the error box $box did not close"
}

# The source and the insert box are as they were: Tab into a box selects its
# whole text, and Ctrl+C copies it.
xdotool mousemove --window "$window" 400 100 click 1 key shift+Tab ctrl+c
tr -d '\r' <"$work/rows" >"$work/expected"
expect_clipboard "$work/expected" "out of memory: the source box"
xdotool key Tab ctrl+c
tr -d '\r' <"$work/heading" | sed 's/^ //' | tr -d '\n' >"$work/expected"
expect_clipboard "$work/expected" "out of memory: the insert box"
# With a shorter source, Process works again.
printf 'a' >"$work/x"
offer "$work/x"
paste_source
process
copy_result
{ cat "$work/expected"; printf '\na\n'; } >"$work/expected-a"
expect_copied "$work/expected-a" "after running out of memory"
close_program

# --- 100,000 rows ---------------------------------------------------------------

awk 'BEGIN { for (i = 1; i <= 100000; i++) printf "员工%06d\t销售部\t%d\t备注 😀\r\n", i, 5000 + i % 3000 }' \
  >"$work/rows"
printf '工号\t部门\t工资\t备注\r\n' >"$work/heading"
awk 'BEGIN { for (i = 1; i <= 100000; i++) printf "工号\t部门\t工资\t备注\n员工%06d\t销售部\t%d\t备注 😀\n", i, 5000 + i % 3000 }' \
  >"$work/expected"
start_program "$program"
offer "$work/heading"
paste_insert
offer "$work/rows"
# Each command through press_button, which returns once the command is done
# and says how long it took.
timings=
press() {  # button number, what
  # A file, not a pipe, takes the output: nothing Wine starts on the way may
  # keep the test waiting for the end of a pipe.
  timeout 600 "$loader" "$press_button" "$1" </dev/null >"$work/pressed" 2>>"$work/press.log" ||
    fail "cannot press the $2 button"
  timings+="${timings:+, }$2 $(tr -d '\r\n' <"$work/pressed") ms"
}
press 1 Paste
press 3 Process
press 4 Copy
started=$(now)
timeout 120 xclip -selection clipboard -o >"$work/copied" || fail "100,000 rows: cannot read"
read_back=$(now)
cmp -s "$work/copied" "$work/expected" || {
  cmp "$work/copied" "$work/expected" | head -n1 >&2 || true
  fail "100,000 rows: the clipboard does not hold the result"
}
echo "100,000 rows ($(wc -c <"$work/rows") bytes in, $(wc -c <"$work/expected") bytes out)" \
  "in the window under Wine: $timings; reading the result off the X clipboard" \
  "$(seconds "$started" "$read_back") s"

close_program

# --- another density --------------------------------------------------------------

# At 144 dots per inch the window and every control are half as large again:
# the outer frame 1041 x 960 at 424, 214, the buttons where the clicks below
# find them.
timeout 60 "$loader" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f \
  </dev/null >>"$work/program.log" 2>&1 || fail "cannot set the density"
start_program "$program"
geometry=$(xdotool getwindowgeometry "$window")
read -r x y < <(sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p' <<<"$geometry")
read -r w h < <(sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' <<<"$geometry")
# The frame's own width and the caption's height are the system's.
((x >= 424 && x <= 424 + 12 && y > 214 && y <= 214 + 60 && w >= 1041 - 24 && w <= 1041 &&
  h >= 960 - 72 && h <= 960)) || fail "not scaled to 144 dots per inch: $geometry"
printf 'a\r\nb' >"$work/rows"
offer "$work/rows"
click Button1 180 312 121 61
click Button3 60 540 85 61
click Button4 60 660 85 61
printf '\na\n\nb\n' >"$work/expected"
expect_copied "$work/expected" "144 dots per inch"
close_program

echo "PASS: design place, show states, paste, process, copy and keys through Wine; exit code 0"

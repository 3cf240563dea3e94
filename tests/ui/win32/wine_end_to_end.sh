#!/usr/bin/env bash
# End to end: the real quelvaro.exe under Wine on a private X server, as a user
# drives it. Rows and headings go onto the X clipboard with xclip, which Wine
# hands on as the Windows clipboard; the buttons are clicked with xdotool; the
# result is read back from the X clipboard; keys go in through xdotool; the
# boxes are read and another program's WM_PASTE sent with window_probe. Also
# the launch show state, every way to paste, undo, the keys, what a screen
# reader hears once Process is done, a command that runs out of memory, a
# paste of 100,000 rows with the wait cursor, a monitor of another density
# within the work area, and the exit code after the window closes. Prints how long Paste, Process and Copy of the 100,000 rows took.
#
# Usage: wine_end_to_end.sh QUELVARO_EXE PRESS_BUTTON_EXE WINDOW_PROBE_EXE
# Uses WINEPREFIX when it names an initialised prefix, and makes one otherwise;
# the test runs on its own linked copy of it, so that its Wine server is its
# own and can be stopped at the end without touching anyone else's programs.
set -euo pipefail

program=$(realpath "$1")
press_button=$(realpath "$2")
probe=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d "$PWD/wine_end_to_end.XXXXXX")
xvfb_pid=
watchdog_pid=
program_pid=
clip_pid=
hold_pid=
listen_pid=

# shellcheck source=tests/ui/win32/wine_lib.sh
source "$here/wine_lib.sh"

# The session's own clean-up, offer and expect_copied take the place of the
# shared ones. Clean-up ends the watchdog first, and Wine's server before the
# X server it draws on.
cleanup() {
  set +e
  [[ -z "$watchdog_pid" ]] || pkill -P "$watchdog_pid" sleep
  end_processes "$watchdog_pid" "$hold_pid" "$listen_pid" "$clip_pid" "$program_pid"
  stop_wine
  end_processes "$xvfb_pid"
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
# once the xclip of the text offered before has ended; or, with a type, the
# file as that type (a picture, a list of files) and no text at all. Wine
# takes the X clipboard into the Windows one in a process of its own, a moment
# later: the offer stands once the Windows clipboard holds the text (as far as
# its first NUL, and but for the CRs Wine adds before LFs), or no text. Wine
# may take minutes for 100,000 rows on a busy machine; an xclip that has ended
# fails the wait at once.
# Wine 8's clipboard manager now and then never asks a new owner for its
# text, and a program that reads the text then waits for ever; on a busy
# machine it may also give up on the owner's answers and settle on no text
# or on other text (see docs/building-and-testing.md). The test offers the
# text again then, as a user copies again, at most three times in all, and
# says so.
offer() {  # file [type]
  local attempt
  for attempt in 1 2 3; do
    offer_once "$@"
    ((clipboard_blocked)) || return 0
    echo "NOTE: Wine did not take the offer of $offering (try $attempt of 3): $blocked_by" >&2
  done
  list_wine_processes >"$work/wine-processes.log"
  fail "the Windows clipboard does not take $offering, offered three times: $blocked_by"
}
# Ends the xclip of the text offered before, if it still runs.
end_offer() {
  [[ -n "$clip_pid" ]] || return 0
  kill "$clip_pid" 2>/dev/null || true
  wait "$clip_pid" 2>/dev/null || true
  clip_pid=
}
offer_once() {  # file [type]
  end_offer
  local type=(${2:+-t "$2"})
  offering=$(basename "$1")
  xclip -selection clipboard "${type[@]}" -i -quiet <"$1" >"$work/xclip.log" 2>&1 &
  clip_pid=$!
  watching "$clip_pid" xclip retry 1200 offered "$1" "${type[@]}" ||
    fail "xclip did not take the clipboard"
  if [[ -z ${2:-} ]]; then
    tr -d '\r' <"$1" | sed -z q | tr -d '\0' >"$work/offered"
  else
    : >"$work/offered"
  fi
  clipboard_blocked=0
  settled_on=
  watching "$clip_pid" xclip within 600 windows_clipboard_is "$work/offered" ||
    fail "offering $offering: Wine did not take the text within 600 s"
}
offered() { xclip -selection clipboard "${@:2}" -o 2>/dev/null | cmp -s - "$1"; }
# Whether the Windows clipboard holds the text. The probe gives up by itself
# when the clipboard stays blocked, saying who holds or owns it; the wait then
# ends at once with clipboard_blocked set, and blocked_by saying why, instead
# of asking again until its own time runs out. The same goes for Wine having
# settled on other text (gave_up_on_xclip).
clipboard_blocked=0
windows_clipboard_is() {  # file
  local status=0
  timeout 60 "$loader" "$probe" clipboard </dev/null >"$work/windows-clipboard" \
    2>>"$work/probe.log" || status=$?
  if ((status == 124)); then
    list_wine_processes >"$work/wine-processes.log"
    fail "reading the Windows clipboard did not end within 60 s"
  fi
  if ((status == 3)); then
    clipboard_blocked=1
    blocked_by=$(tail -n 1 "$work/probe.log")
    return 0
  fi
  tr -d '\r' <"$work/windows-clipboard" | cmp -s - "$1" && return 0
  if [[ -n "$clip_pid" ]] && gave_up_on_xclip; then
    clipboard_blocked=1
    blocked_by="Wine asked xclip $answered times and settled on"
    blocked_by+=" $(wc -c <"$work/windows-clipboard") bytes of other text"
    return 0
  fi
  return 1
}
# Wine's manager waits a bounded number of short sleeps for each answer of
# the X owner (a few seconds), and when none comes in time it settles on what
# it has, no text or the text as Latin-1, and does not ask again until the
# clipboard has a new owner. Once xclip has answered, Wine is asked no more
# and the Windows clipboard holds the same other text three reads in a row,
# Wine has settled.
settled_on=
settled_reads=0
gave_up_on_xclip() {
  answered=$(($(grep -c 'request number' "$work/xclip.log") - 1))
  local state
  state="$answered $(cksum <"$work/windows-clipboard")"
  if ((answered < 1)) || [[ "$settled_on" != "$state" ]]; then
    settled_on=$state
    settled_reads=1
    return 1
  fi
  ((++settled_reads >= 3))
}

# Clicks at the middle of a button. Wine's X window is the window's client
# area, so the design's client coordinates apply as they are.
# The click reaches the program a moment later; the next step waits until the
# program is done with it, so that a paste takes the text offered before it.
click() {  # name, left, top, width, height
  xdotool mousemove --window "$window" $(($2 + $4 / 2)) $(($3 + $5 / 2)) click 1 ||
    fail "cannot click $1"
  settle
}

# The cursor the X server shows now, as a digest of its image.
cursor() { python3 "$here/cursor_digest.py" 2>>"$work/cursor.log"; }
# Two places of the window at any density: inside the source box, and bare
# background left of the boxes and buttons.
in_box=(100 100)
on_background=(10 300)
# The program shows an I-beam over a box and the arrow over the background,
# once it has handled the pointer's move there. Learnt after the window opens,
# from the cursor the server shows before the program sets one.
learn_cursors() {
  xdotool mousemove --window "$window" "${on_background[@]}"
  cursor_set() { arrow_cursor=$(cursor) && [[ $arrow_cursor != "$root_cursor" ]]; }
  retry 6000 cursor_set || fail "the program shows no cursor"
  xdotool mousemove --window "$window" "${in_box[@]}"
  cursor_changed() { ibeam_cursor=$(cursor) && [[ $ibeam_cursor != "$arrow_cursor" ]]; }
  retry 6000 cursor_changed || fail "the program shows no other cursor over a box"
}
# Waits until the program has handled all input sent to it so far, the
# command it started included: input is handled in order, so once the cursor
# over a box and then over the background has come, all before it was
# handled. An error box, which takes the input, ends the wait too.
settle() {
  local shown
  reached() { error_box || { shown=$(cursor) && [[ $shown == "$1" ]]; }; }
  xdotool mousemove --window "$window" "${in_box[@]}" || fail "cannot move the pointer"
  retry 6000 reached "$ibeam_cursor" || fail "the program does not handle its input"
  xdotool mousemove --window "$window" "${on_background[@]}" || fail "cannot move the pointer"
  retry 6000 reached "$arrow_cursor" || fail "the program does not handle its input"
}
start_and_learn() {  # program
  start_program "$1"
  learn_cursors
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
  copied_is() { timeout 30 xclip -selection clipboard -o >"$work/copied" 2>/dev/null &&
    cmp -s "$work/copied" "$1"; }
  within 600 copied_is "$1" && return 0
  echo "expected (first lines):" >&2
  head -c 400 "$1" | od -c >&2
  echo "copied (first lines):" >&2
  head -c 400 "$work/copied" | od -c >&2
  echo "the Windows clipboard (first lines):" >&2
  timeout 60 "$loader" "$probe" clipboard </dev/null 2>&1 | head -c 400 | od -c >&2
  fail "$2: the clipboard does not hold the result"
}

start_xvfb 1280x1024x24
root_cursor=$(cursor) || fail "cannot read the cursor"
use_wine_prefix "$work/prefix"
now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

# --- the design's place and size, and the launch show state ----------------

# The window's place and size, as xdotool tells them, in x, y, w and h.
read_geometry() {
  geometry=$(xdotool getwindowgeometry "$window") || return 1
  read -r x y < <(sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p' <<<"$geometry")
  read -r w h < <(sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' <<<"$geometry")
}

start_program "$program"
# The X window is the client area; around it Wine keeps a frame of equal width
# on the left, right and bottom and the caption on top, which together make
# the design's outer 694 x 640 at 283, 143. Wine may still place the window,
# and set its icon and state, a moment after it appears.
placed_as_designed() {
  read_geometry || return 1
  border=$((x - 283))
  ((border >= 0 && y > 143 && x + w + border == 283 + 694 && y + h + border == 143 + 640))
}
retry 600 placed_as_designed || fail "window not at its designed place and size: $geometry"
# The program's icon reaches the window.
retry 600 window_property_has _NET_WM_ICON 'Icon (' || fail "the window has no icon"
window_property_has _NET_WM_STATE MAXIMIZED && fail "opened maximised unasked"

# What a screen reader reads of the window and each control, in creation
# order, through the system's accessibility layer: each box is named by the
# label created just before it, the result box by a label that is not shown.
# Wine's layer reads labels and buttons as plain "client" objects, where
# Windows' own reads static text and push buttons. The Paste buttons' own
# description of the box each fills is an annotation, which Wine's layer does
# not keep: there they read without one. Last comes the notice for screen
# readers, with nothing to say yet.
# role | name | description
accessible_cases=(
  "client|Quelvaro|-"
  "client|要处理的文本|-"
  "text|要处理的文本|-"
  "client|插入的内容|-"
  "text|插入的内容|-"
  "client|粘贴|粘贴到要处理的文本"
  "client|粘贴|粘贴到插入的内容"
  "client|处理|-"
  "client|处理结果|-"
  "text|处理结果|-"
  "client|复制|-"
  "client|-|-"
)
timeout 60 "$loader" "$probe" accessible </dev/null 2>>"$work/probe.log" | tr -d '\r' \
  >"$work/accessible" || fail "cannot read the window through the accessibility layer"
mapfile -t read_out <"$work/accessible"
((${#read_out[@]} == ${#accessible_cases[@]})) ||
  fail "a screen reader finds ${#read_out[@]} objects, not ${#accessible_cases[@]}: $(cat "$work/accessible")"
for i in "${!accessible_cases[@]}"; do
  IFS='|' read -r role name description <<<"${accessible_cases[$i]}"
  [[ ${read_out[$i]} == "$role|$name|$description" || ${read_out[$i]} == "$role|$name|-" ]] ||
    fail "object $i reads as '${read_out[$i]}', not '${accessible_cases[$i]}'"
done
close_program

start_program "$program" /max
retry 600 window_property_has _NET_WM_STATE _NET_WM_STATE_MAXIMIZED_VERT ||
  fail "launched maximised, the window is not: $(xprop -id "$window" _NET_WM_STATE)"
close_program

start_program "$program" /min
retry 600 window_property_has WM_HINTS Iconic ||
  fail "launched minimised, the window is not: $(xprop -id "$window" WM_HINTS)"
close_program

# The error box: a window other than the main one whose name is the program's.
# xdotool matches names regardless of case.
other_windows() {
  xdotool search --onlyvisible --all --pid "$program_pid" --name '^quelvaro$' 2>/dev/null |
    grep -vx "$window"
}
box_gone() { ! other_windows >/dev/null; }
error_box() { box=$(other_windows | head -n1) && [[ -n "$box" ]]; }
# A click on the error box's OK button, at the middle of its bottom, closes
# it, and the window carries on. With no window manager to keep the box on
# top, it is raised first.
press_ok() {
  local bw=0 bh=0
  box_gone && return 0
  read -r bw bh < <(xdotool getwindowgeometry "$box" 2>/dev/null |
    sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
  xdotool windowraise "$box" mousemove --window "$box" $((bw / 2)) $((bh - 22)) click 1 \
    >/dev/null 2>&1
  retry 600 box_gone
}
# Waits for the error box, which carries the program's name as the window
# does, and closes it.
expect_error_box() {  # what
  retry 3000 error_box || fail "$1: no error box"
  [[ $(xdotool getwindowname "$box") == Quelvaro ]] ||
    fail "$1: the error box is called '$(xdotool getwindowname "$box")'"
  retry 20 press_ok || {
    for w in $(xdotool search --name quelvaro 2>/dev/null); do
      echo "window $w: $(xdotool getwindowname "$w") $(xdotool getwindowgeometry "$w" | tr '\n' ' ')"
    done >&2
    fail "$1: the error box $box did not close"
  }
}

# The control that has the keyboard focus, as window_probe focus names it.
focus() { timeout 60 "$loader" "$probe" focus </dev/null 2>>"$work/probe.log" | tr -d '\r'; }
focus_is() { [[ $(focus) == $1 ]]; }  # pattern
# A key moves the focus into box N, which selects its whole text, and Ctrl+C
# then copies it.
copy_by_keys() {  # key, N, expected file, what
  xdotool key "$1"
  retry 600 focus_is "box $2 all" || fail "$4: $1 leaves the focus on $(focus)"
  xdotool key ctrl+c
  expect_clipboard "$3" "$4"
}

# What box N (1 the source, 2 the insert, 3 the result box) holds, read from
# the box itself; its breaks are CR LF.
read_box() {  # N, file
  settle
  timeout 60 "$loader" "$probe" text "$1" </dev/null >"$2" 2>>"$work/probe.log" ||
    fail "cannot read box $1"
}
expect_box() {  # N, expected file, what
  read_box "$1" "$work/box"
  cmp -s "$work/box" "$2" || {
    echo "expected:" >&2
    head -c 200 "$2" | od -c >&2
    echo "box $1 holds:" >&2
    head -c 200 "$work/box" | od -c >&2
    fail "$3: box $1 does not hold what it should"
  }
}

# Once Process is done, a screen reader hears how many rows the result has,
# from a live region that shows nothing on screen, and the focus stays on the
# Process button. window_probe listens for it as a reader does, from outside
# the program, from before the command until it has heard it.
listen_for_notice() {
  mkfifo "$work/listen"
  # Emptied here, before the probe starts: the last probe's lines must not
  # pass for this one's.
  : >"$work/heard"
  "$loader" "$probe" notice <"$work/listen" >"$work/heard" 2>>"$work/probe.log" &
  listen_pid=$!
  exec 9>"$work/listen"
  retry 6000 line_written "$work/heard" || fail "cannot listen for the notice"
}
# Once the command is done: the probe has heard the notice, or gives up 20 s
# after its input ends. A reader hears 处理完成，N 行, N the rows of the
# expected result, from something of no size. Wine keeps no annotations and
# its UI Automation reads no control, so a reader there cannot tell that the
# notice is a polite live region: the probe says so, where Windows gives 1.
expect_notice() {  # expected result file, what
  exec 9>&-
  wait "$listen_pid" || fail "$2: a screen reader hears nothing: $(tail -n 1 "$work/probe.log")"
  listen_pid=
  rm "$work/listen"
  local rows heard
  rows=$(wc -l <"$1")
  heard=$(tr -d '\r' <"$work/heard" | sed 1d)
  [[ $heard == $'name 处理完成，'"$rows"$' 行\nsize 0x0\nlive setting '@(1|unknown:*) ]] ||
    fail "$2: a screen reader hears '${heard//$'\n'/; }', not 处理完成，$rows 行 from nothing shown"
  focus_is "button 3" || fail "$2: the notice moved the focus to $(focus)"
  notice_heard=${heard##*$'\n'}
}
process_heard() {  # expected result file, what
  listen_for_notice
  process
  expect_notice "$@"
}

# --- the commands -------------------------------------------------------------

start_and_learn "$program"

# Rows as a spreadsheet copies them: tabs between cells, CR LF after each row,
# Chinese text and an emoji; the second row keeps its blanks.
printf '张三\t销售部\t8500\r\n  李四\t😀\t7800 \r\n' >"$work/rows"
offer "$work/rows"
paste_source
# Process with the insert box still empty: an empty line before every row.
printf '\n张三\t销售部\t8500\n\n  李四\t😀\t7800 \n' >"$work/expected"
process_heard "$work/expected" "empty heading"
copy_result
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
printf 'H\na\nH\nb\nH\nc\nH\n\nH\n\nH\nd\n' >"$work/expected"
process_heard "$work/expected" "breaks and NUL"
copy_result
expect_copied "$work/expected" "breaks and NUL"

# An empty source empties the result box; Copy of the empty box empties the
# clipboard too, so that nothing stale is pasted from it.
: >"$work/empty"
printf 'x' >"$work/x"
offer "$work/empty"
paste_source
process_heard "$work/empty" "an empty result"
offer "$work/x"
copy_result
expect_copied "$work/empty" "copy of an empty result"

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

# --- every way to paste, undo and the keys --------------------------------------

# Clicks into box N below and right of its text, clear of its scroll bars: the caret goes to its end.
click_box_end() {  # N
  local at=([1]="280 170" [2]="600 170" [3]="580 540")
  xdotool mousemove --window "$window" ${at[$1]} click 1 || fail "cannot click box $1"
  settle
}
keys_into() {  # N, keys...
  click_box_end "$1"
  xdotool key "${@:2}"
  settle
}
probe_paste() {  # N
  click_box_end "$1"
  timeout 60 "$loader" "$probe" paste "$1" </dev/null 2>>"$work/probe.log" ||
    fail "cannot send box $1 a WM_PASTE"
}

# Another program holds the clipboard open, until release_clipboard.
hold_clipboard() {
  mkfifo "$work/hold"
  "$loader" "$probe" hold <"$work/hold" >"$work/held" 2>>"$work/probe.log" &
  hold_pid=$!
  exec 7>"$work/hold"
  retry 600 line_written "$work/held" || fail "cannot hold the clipboard"
}
release_clipboard() {
  exec 7>&-
  wait "$hold_pid" || fail "the clipboard was not held to the end"
  hold_pid=
  rm "$work/hold" "$work/held"
}

# A Paste button empties its box and pastes the clipboard's text: with no
# text there (a picture, files) the box ends empty, in a step Ctrl+Z undoes.
# Ctrl+V, the box's own paste, leaves the box as it was then. A clipboard
# that cannot be read is a failure, shown in the error box, and the box stays
# as it was too.
printf 'keep\r\n' >"$work/box1"
printf 'keep' >"$work/box2"
offer "$work/box1"
paste_source
paste_insert
printf 'file:///tmp/pay.csv\r\n' >"$work/files"
: >"$work/emptied"
# what | clipboard: picture, files or held | how | box N | the box then: kept or emptied
paste_nothing_cases=(
  "a picture, the source box's Paste|picture|paste_source|1|emptied"
  "files, the insert box's Paste|files|paste_insert|2|emptied"
  "a picture, Ctrl+V|picture|keys_into 1 ctrl+v|1|kept"
  "a held clipboard, the source box's Paste|held|paste_source|1|kept"
  "a held clipboard, the insert box's Paste|held|paste_insert|2|kept"
  "a held clipboard, Shift+Insert|held|keys_into 2 shift+Insert|2|kept"
)
for case in "${paste_nothing_cases[@]}"; do
  IFS='|' read -r what clipboard how n box_then <<<"$case"
  case $clipboard in
    picture) offer "$here/../../../res/MAINICON.png" image/png ;;
    files) offer "$work/files" text/uri-list ;;
    held) hold_clipboard ;;
  esac
  $how
  if [[ $clipboard == held ]]; then
    expect_error_box "$what"
    release_clipboard
  fi
  if [[ $box_then == emptied ]]; then
    expect_box "$n" "$work/emptied" "$what"
    keys_into "$n" ctrl+z
    expect_box "$n" "$work/box$n" "$what, then Ctrl+Z"
  else
    expect_box "$n" "$work/box$n" "$what"
  fi
done
# Copy onto a clipboard held by another program fails as visibly.
hold_clipboard
copy_result
expect_error_box "Copy, a held clipboard"
release_clipboard

# Another program offers CF_TEXT alone, text in the ANSI code page, as an
# older one does; Windows makes the Unicode text the box takes from it in the
# locale's code page: GBK is read as its characters in Chinese Windows' (936)
# and as Latin letters in English Windows' (1252).
printf '\xd5\xc5\xc8\xfd\t\xc0\xee\xcb\xc4\r\n' >"$work/ansi"
# locale | what the source box then holds
ansi_cases=(
  'zh_CN.UTF-8|张三\t李四\r\n'
  'C.UTF-8|ÕÅÈý\tÀîËÄ\r\n'
)
for case in "${ansi_cases[@]}"; do
  IFS='|' read -r locale holds <<<"$case"
  [[ $locale == "$LC_ALL" ]] || continue
  end_offer
  timeout 60 "$loader" "$probe" ansi "$(winepath_of "$work/ansi")" </dev/null 2>>"$work/probe.log" ||
    fail "cannot offer CF_TEXT"
  printf "${holds//\\r/}" >"$work/offered"
  clipboard_blocked=0
  within 120 windows_clipboard_is "$work/offered" && ((!clipboard_blocked)) ||
    fail "the clipboard does not hold the CF_TEXT offered: $(tail -n 1 "$work/probe.log")"
  paste_source
  printf "$holds" >"$work/expected-box"
  expect_box 1 "$work/expected-box" "CF_TEXT alone, in $locale"
  cp "$work/expected-box" "$work/box1"
done

# Every way to paste is the program's own: a lone CR or LF becomes the box's
# CR LF, so what the box shows is what Process reads. Each pastes at the end
# of what the box holds.
printf 'line1\rline2\nline3' >"$work/lines"
offer "$work/lines"
# what | how | box N
path_cases=(
  "Shift+Insert|keys_into 1 shift+Insert|1"
  "Ctrl+V|keys_into 2 ctrl+v|2"
  "a WM_PASTE from another program|probe_paste 1|1"
)
for case in "${path_cases[@]}"; do
  IFS='|' read -r what how n <<<"$case"
  $how
  printf 'line1\r\nline2\r\nline3' >>"$work/box$n"
  expect_box "$n" "$work/box$n" "$what"
done

# Each command's clear-and-fill is one step: Ctrl+Z in the box brings back
# what it held before.
printf ' new \r\n' >"$work/new"
# what | command | box N
undo_cases=(
  "the source box's Paste|paste_source|1"
  "the insert box's Paste|paste_insert|2"
  "Process|process|3"
)
for case in "${undo_cases[@]}"; do
  IFS='|' read -r what command n <<<"$case"
  read_box "$n" "$work/before"
  offer "$work/new"
  $command
  read_box "$n" "$work/after"
  cmp -s "$work/before" "$work/after" && fail "$what: the box did not change"
  keys_into "$n" ctrl+z
  expect_box "$n" "$work/before" "$what, then Ctrl+Z"
done

# Enter and the keypad's Enter press the focused button, once each time,
# however the focus came there: the source box then holds the rows offered,
# and Ctrl+Z brings back what it held before, which a second press would have
# replaced with the same rows.
printf 'A\r\n' >"$work/a"
printf 'B\r\n' >"$work/b"
# what | how the focus gets to the source box's Paste button | key
enter_cases=(
  "Tab from the insert box|click_box_end 2; xdotool key Tab|Return"
  "a click on the button|:|KP_Enter"
  "Tab and Shift+Tab between buttons|xdotool key Tab shift+Tab|Return"
)
for case in "${enter_cases[@]}"; do
  IFS='|' read -r what how key <<<"$case"
  offer "$work/a"
  paste_source
  offer "$work/b"
  eval "$how"
  xdotool key "$key"
  expect_box 1 "$work/b" "$what, $key"
  keys_into 1 ctrl+z
  expect_box 1 "$work/a" "$what, $key once"
done
# From the result box, Tab goes on to Copy, which the keypad's Enter presses.
process
read_box 3 "$work/result"
offer "$work/x"
keys_into 3 Tab KP_Enter
tr -d '\r' <"$work/result" >"$work/expected"
expect_copied "$work/expected" "Tab to Copy, KP_Enter"

# Ctrl+Tab types a TAB into a box, while Tab moves on to the next control.
read_box 2 "$work/box2"
keys_into 2 x ctrl+Tab y Tab z
printf 'x\ty' >>"$work/box2"
expect_box 2 "$work/box2" "Ctrl+Tab"
close_program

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
learn_cursors
awk 'BEGIN { for (i = 1; i <= 10000; i++) printf "r%d\r\n", i }' >"$work/rows"
awk 'BEGIN { printf " "; for (i = 1; i <= 200000; i++) printf "H"; printf "\r\n" }' >"$work/heading"
offer "$work/rows"
paste_source
offer "$work/heading"
paste_insert
process
expect_error_box "out of memory"

# The source and the insert box are as they were: Tab into a box selects its
# whole text, and Ctrl+C copies it.
xdotool mousemove --window "$window" 400 100 click 1
retry 600 focus_is 'box 2 *' || fail "out of memory: a click does not reach the insert box"
tr -d '\r' <"$work/rows" >"$work/expected"
copy_by_keys shift+Tab 1 "$work/expected" "out of memory: the source box"
tr -d '\r' <"$work/heading" | sed 's/^ //' | tr -d '\n' >"$work/expected"
copy_by_keys Tab 2 "$work/expected" "out of memory: the insert box"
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
start_and_learn "$program"
offer "$work/heading"
paste_insert
offer "$work/rows"
# The pointer rests on the window, off every control: while a long command
# runs, the cursor is the wait cursor, and once it is done, the one before
# again. window_probe watches the cursor as the system keeps it, which the
# program's SetCursor changes at once, however late Wine draws it.
settle
# Each command through press_button, which returns once the command is done
# and says how long it took.
timings=
press() {  # button number, what, [watch: the cursor is watched meanwhile]
  local watch_pid
  [[ $1 != 3 ]] || listen_for_notice
  if [[ -n ${3:-} ]]; then
    mkfifo "$work/watch"
    # Without the notice's input, whose end it would otherwise keep back.
    "$loader" "$probe" cursor <"$work/watch" >"$work/watched" 2>>"$work/probe.log" 9>&- &
    watch_pid=$!
    exec 8>"$work/watch"
    retry 6000 line_written "$work/watched" || fail "$2: cannot watch the cursor"
  fi
  # A file, not a pipe, takes the output: nothing Wine starts on the way may
  # keep the test waiting for the end of a pipe.
  timeout 600 "$loader" "$press_button" "$1" </dev/null >"$work/pressed" 2>>"$work/press.log" ||
    fail "cannot press the $2 button"
  timings+="${timings:+, }$2 $(tr -d '\r\n' <"$work/pressed") ms"
  [[ $1 != 3 ]] || expect_notice "$work/expected" "100,000 rows"
  [[ -n ${3:-} ]] || return 0
  exec 8>&-
  wait "$watch_pid" || fail "$2: the cursor could not be watched to the end"
  rm "$work/watch"
  tr -d '\r' <"$work/watched" >"$work/seen"
  grep -qx busy "$work/seen" || fail "$2: no wait cursor while it ran"
  grep -qx idle "$work/seen" || fail "$2: the wait cursor stayed (the probe saw: $(tr "\n" " " <"$work/seen"))"
}
press 1 Paste watch
press 3 Process watch
press 4 Copy
started=$(now)
timeout 120 xclip -selection clipboard -o >"$work/copied" || fail "100,000 rows: cannot read"
read_back=$(now)
cmp -s "$work/copied" "$work/expected" || {
  cmp "$work/copied" "$work/expected" | head -n1 >&2 || true
  fail "100,000 rows: the clipboard does not hold the result"
}
echo "A screen reader under Wine hears Process's notice; its LiveSetting: ${notice_heard#live setting }"
echo "100,000 rows ($(wc -c <"$work/rows") bytes in, $(wc -c <"$work/expected") bytes out)" \
  "in the window under Wine: $timings; reading the result off the X clipboard" \
  "$(seconds "$started" "$read_back") s"

close_program

# --- another density --------------------------------------------------------------

# At 144 dots per inch the window and every control are half as large again:
# the outer frame 1041 x 960, the buttons where the clicks below find them.
# At its designed 424, 214 the frame would run past the bottom and the right
# of the 1280 x 1024 screen, whose work area ends at a taskbar 40 pixels high:
# it is moved in to end at 1280, 984. Wine reads the work area, as a window
# manager tells of it, when it starts, so it starts again, once the density
# is saved in the prefix's registry.
timeout 60 "$loader" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f \
  </dev/null >>"$work/program.log" 2>&1 || fail "cannot set the density"
density_saved() { grep -q '"LogPixels"=dword:00000090' "$WINEPREFIX/user.reg"; }
retry 3000 density_saved || fail "the density did not reach the registry file"
stop_wine
xprop -root -f _NET_WORKAREA 32cccc -set _NET_WORKAREA '0, 0, 1280, 984' ||
  fail "cannot set the work area"
wineserver -p </dev/null >>"$work/wineserver.log" 2>&1
start_and_learn "$program"
# The frame's own width and the caption's height are the system's.
scaled_within_work_area() {
  read_geometry || return 1
  border=$((x - (1280 - 1041)))
  ((border >= 0 && border <= 12 && x + w + border == 1280 && y + h + border == 984 &&
    y > 984 - 960 && h >= 960 - 72))
}
retry 600 scaled_within_work_area ||
  fail "not scaled to 144 dots per inch within the work area: $geometry"
printf 'a\r\nb' >"$work/rows"
offer "$work/rows"
click Button1 180 312 121 61
click Button3 60 540 85 61
click Button4 60 660 85 61
printf '\na\n\nb\n' >"$work/expected"
expect_copied "$work/expected" "144 dots per inch"
close_program

echo "PASS: design place, show states, paste, process, copy and keys through Wine; exit code 0"

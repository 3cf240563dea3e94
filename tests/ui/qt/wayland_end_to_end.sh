#!/usr/bin/env bash
# The real program as a native Wayland client, through Qt's Wayland plugin:
# weston runs on a private X server with its x11 backend, which gives it a
# seat (a keyboard and a pointer, so a clipboard), and its kiosk shell, which
# shows the window full screen at the top left corner of its output. xdotool
# clicks the buttons through the X server into weston; each click gives the
# window the keyboard focus first, and with it the clipboard. wl-copy offers
# the text to paste; the result of Process and Copy is read back with
# wl-paste under every name text readers ask for, and by a GTK 3 program, as
# GNOME's editors, Firefox and LibreOffice on GNOME read it.
# Usage: wayland_end_to_end.sh QUELVARO X_WINDOW_PIXEL
set -euo pipefail

program=$1
window_pixel=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
# shellcheck source=tests/ui/x11_session.sh
source "$here/../x11_session.sh"

weston_pid=
reader_pid=
wayland_cleanup() {
  set +e
  end_processes "$reader_pid" "$clip_pid" "$program_pid" "$weston_pid"
  clip_pid=''
  program_pid=''
  cleanup
}
trap wayland_cleanup EXIT

start_xvfb 1280x1024x24

# A runtime folder of the test's own for weston's socket, which only its
# owner may enter, as Wayland wants it (Qt warns about any other, as root too).
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export WAYLAND_DISPLAY=quelvaro-test
weston --backend=x11-backend.so --shell=kiosk-shell.so --socket="$WAYLAND_DISPLAY" \
  --width=1024 --height=768 --use-pixman --no-config --idle-time=0 \
  --log="$work/weston.log" </dev/null >"$work/weston-output.log" 2>&1 &
weston_pid=$!
watch "$weston_pid" weston
socket_made() { [[ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ]]; }
retry 1200 socket_made || fail "weston did not make its socket"

# weston's output window sits at the top left corner of the X screen, and the
# program's window at the top left corner of the output: the design's places
# of the controls are places on the X screen.
root=$(xwininfo -root | awk '/Window id:/ {print $4}')
pixel_is() { [[ $("$window_pixel" "$root" "$1" "$2" 2>/dev/null) == "$3" ]]; }

QT_QPA_PLATFORM=wayland "$program" >"$work/program.log" 2>&1 &
program_pid=$!
# The source box's white shows once the window is drawn.
retry 3000 pixel_is 170 120 ffffff || fail "the window did not appear on weston"

# wl-copy and wl-paste show a surface of their own for a moment, to get the
# focus, and the kiosk shell shows it full screen, black around it: a click
# waits until the window's grey shows again, nothing over it.
click() {  # what, x, y, width, height of the control
  retry 3000 pixel_is 900 700 efefef || fail "$1: the window does not show"
  # The pointer arrives before the button goes down, as a hand moves it.
  xdotool mousemove $(($2 + $4 / 2)) $(($3 + $5 / 2)) || fail "cannot point at $1"
  xdotool click 1 || fail "cannot click $1"
}

# The names the window's own copy offers its text under; wl-copy offers other
# lists. Between the steps, the clipboard is empty or holds the window's copy.
own_copy=$'text/plain;charset=utf-8\nUTF8_STRING\ntext/plain'
offered_by_wl_copy() {
  local types
  types=$(timeout 10 wl-paste --list-types 2>/dev/null) &&
    [[ -n "$types" && "$types" != "$own_copy" ]]
}
# Offers the file with wl-copy, which tells every request for the text in its
# protocol log and stays until another program takes the clipboard. weston
# asks once as soon as the text is offered, for a copy of its own that it
# hands out once the offer has gone: with wl-copy --paste-once that first
# request took the one paste, and the program, asking a moment later, now and
# then got weston's copy before weston had read it, and pasted nothing. The
# paste has its text once wl-copy has sent it again after the click.
texts_sent() { grep -c 'wl_data_source@[0-9]*\.send(' "$work/wl-copy.protocol" || true; }
sent_more_than() { (($(texts_sent) > $1)); }
click_paste() {  # file, what, x, y, width, height
  end_processes "$clip_pid"
  # Emptied here, not by the background job's redirection, which may come
  # only after the first look at it.
  : >"$work/wl-copy.protocol"
  WAYLAND_DEBUG=1 wl-copy --foreground --type 'text/plain;charset=utf-8' <"$1" \
    2>>"$work/wl-copy.protocol" &
  clip_pid=$!
  watching "$clip_pid" wl-copy retry 1200 offered_by_wl_copy ||
    fail "$2: wl-copy did not take the clipboard"
  watching "$clip_pid" wl-copy retry 1200 sent_more_than 0 || fail "$2: weston took no copy"
  local sent
  sent=$(texts_sent)
  click "$2" "$3" "$4" "$5" "$6"
  watching "$clip_pid" wl-copy retry 3000 sent_more_than "$sent" ||
    fail "$2: the program did not fetch the offered text"
}

# Copy takes the clipboard over from a wl-copy, which then ends: the copy is
# done. (Reading the clipboard to see would take the focus from the window,
# Wayland's clipboard readers need it, perhaps before the click arrives.)
# A click that comes to nothing (about one run in twenty lost one while the
# pointer still moved and pressed in one go; none has since, whether the
# fault lay in weston or in Qt) is followed by another, as a user would click
# again, at most three in all, and says so.
click_copy() {  # what, x, y, width, height
  end_processes "$clip_pid"
  printf 'before the copy' | wl-copy --foreground --type 'text/plain;charset=utf-8' \
    2>"$work/wl-copy.log" &
  clip_pid=$!
  watching "$clip_pid" wl-copy retry 1200 offered_by_wl_copy ||
    fail "$1: wl-copy did not take the clipboard"
  local clicks
  for clicks in 1 2 3; do
    click "$@"
    retry 100 not_running "$clip_pid" && break
    echo "note: $1 clicked again after click $clicks came to nothing"
  done
  not_running "$clip_pid" || fail "$1: the program did not take the clipboard"
  wait "$clip_pid" 2>/dev/null || true
  clip_pid=
}

pasted_as() {  # type, expected
  timeout 10 wl-paste --no-newline --type "$1" >"$work/pasted" 2>/dev/null &&
    cmp -s "$work/pasted" "$2"
}

# The GTK program gets the whole result, and finds it under the name it reads.
expect_gtk_reads() {  # expected, what
  GDK_BACKEND=wayland NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus" \
    /usr/bin/python3 "$here/gtk_clipboard_reader.py" "$work/gtk-text" "$work/gtk-targets" \
    </dev/null >"$work/gtk-reader.log" 2>&1 &
  reader_pid=$!
  retry 1200 not_running "$reader_pid" || fail "$2: the GTK reader did not end"
  local status=0
  wait "$reader_pid" || status=$?
  reader_pid=
  grep -qx 'text/plain;charset=utf-8' "$work/gtk-targets" ||
    fail "$2: the GTK reader finds no text/plain;charset=utf-8: $(tr '\n' ' ' <"$work/gtk-targets")"
  [[ $status -eq 0 ]] || fail "$2: the GTK reader got no text (exit status $status)"
  cmp -s "$work/gtk-text" "$1" || fail "$2: the GTK reader got other text than the result"
}

# Every row with the heading before it, each line ended by LF.
interleaved() {  # heading file, rows file
  local heading
  heading=$(tr -d '\r\n' <"$1")
  tr '\r' '\n' <"$2" | sed '/^$/d' | awk -v h="$heading" '{ print h; print }'
}

# Rows with Chinese text, TABs, CR LF, LF and CR, an emoji with a skin tone
# and a character beyond the Basic Multilingual Plane; and a larger sheet.
printf '姓名\t部门\r\n' >"$work/heading-small"
printf '张三\t销售部\r\n李四\t👍🏽\n王五\t𠮷\r赵六\t财务部' >"$work/rows-small"
printf '编号\t姓名\t备注\r\n' >"$work/heading-sheet"
awk 'BEGIN { for (i = 1; i <= 20000; i++) printf "%d\t员工%d\t😀 备注\r\n", i, i }' \
  >"$work/rows-sheet"

for name in small sheet; do
  what="$name rows"
  interleaved "$work/heading-$name" "$work/rows-$name" >"$work/expected"
  click_paste "$work/rows-$name" "$what: source Paste" 120 208 81 41
  click_paste "$work/heading-$name" "$what: insert Paste" 440 208 81 41
  click "$what: Process" 40 360 57 41
  click_copy "$what: Copy" 40 440 57 41
  for type in 'text/plain;charset=utf-8' UTF8_STRING text/plain; do
    retry 100 pasted_as "$type" "$work/expected" || {
      echo "expected:" >&2
      head -c 320 "$work/expected" | od -c >&2
      echo "wl-paste got:" >&2
      head -c 320 "$work/pasted" | od -c >&2
      fail "$what: wl-paste --type '$type' does not get the result"
    }
  done
  # The first name the copy offers is the one Wayland's text readers ask for first.
  [[ $(timeout 10 wl-paste --list-types | head -n1) == 'text/plain;charset=utf-8' ]] ||
    fail "$what: the copy does not offer text/plain;charset=utf-8 first"
  expect_gtk_reads "$work/expected" "$what"
  # Once the reader has had the focus, the result is still there.
  pasted_as 'text/plain;charset=utf-8' "$work/expected" ||
    fail "$what: the result is gone after the GTK reader had the focus"
done

# Wayland leaves the window's place to the compositor, which is as it should
# be: the program says nothing about it, nor about anything else.
[[ ! -s "$work/program.log" ]] || fail "the program wrote to standard error or output"
echo "PASS: on Wayland, Paste, Process and Copy give wl-paste and a GTK program the whole result"

# shellcheck shell=bash
# Helpers for driving a real window program on a private X server: sourced by
# the end-to-end scripts of both windows and by the window's memory benchmark.
# The caller sets `work` to an empty directory of its own and may set
# `program_pid` and `clip_pid`; cleanup ends what is still running.

: "${work:?the sourcing script sets work to an empty directory of its own}"

xvfb_pid=
program_pid=
clip_pid=
window=
# Further processes of the test's own whose end ends every wait, by pid: the
# name to tell. The X server and the program are always watched.
declare -A watched=()

# Ends each of the test's own processes given, in order, and waits for it;
# an empty one is passed over.
end_processes() {
  local pid
  for pid in "$@"; do
    [[ -n "$pid" ]] || continue
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
  done
}

cleanup() {
  set +e
  end_processes "$clip_pid" "$program_pid" "$xvfb_pid"
  rm -rf "$work"
}

# Says what failed, with the end of every log the test wrote, and ends it.
fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.log; do
    [[ -s "$log" ]] && { echo "--- $(basename "$log")"; tail -n 40 "$log"; } >&2
  done
  exit 1
}

# Watches the process of the test's own (pid, name) in every wait until
# unwatch: a wait stops once it has ended.
watch() { watched[$1]=$2; }
unwatch() { unset "watched[$1]"; }

# Runs a wait (retry or within, with its arguments) that also stops once the
# given process has ended: pid, name, wait...
watching() {
  watch "$1" "$2"
  local status=0
  "${@:3}" || status=$?
  unwatch "$1"
  return $status
}

# Whether a watched process has ended: sets `ended` to the first that has,
# named with its exit status.
watched_process_ended() {
  local -A names=(["${xvfb_pid:-none}"]=Xvfb ["${program_pid:-none}"]="the program")
  local pid status
  for pid in "${!watched[@]}"; do names[$pid]=${watched[$pid]}; done
  for pid in "${!names[@]}"; do
    [[ $pid != none ]] && ! kill -0 "$pid" 2>/dev/null || continue
    status=0
    wait "$pid" 2>/dev/null || status=$?
    ended="${names[$pid]} (pid $pid, exit status $status)"
    return 0
  done
  return 1
}

# One try of a wait: true once the command succeeds. Once a watched process
# has ended, the command is tried once more, as what it waits for may have
# come with that end, and then the test fails with its logs.
wait_step() {  # command...
  "$@" && return 0
  local ended
  watched_process_ended || return 1
  "$@" && return 0
  fail "$ended has ended while the test waited for: $*"
}

# Runs the command until it succeeds, at most TRIES times 0.1 s apart, or
# until a watched process has ended. The callers wait on state with generous
# counts: on a busy machine only a hang should run them out.
retry() {
  local tries=$1
  shift
  for ((try = 0; try < tries; try++)); do
    wait_step "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Runs the command until it succeeds, for at most SECONDS or until a watched
# process has ended: for steps whose every try may itself take a while, such
# as starting a program.
within() {
  local deadline=$((SECONDS + $1))
  shift
  until wait_step "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# Whether a property of the window, as xprop tells it, holds the text. The
# whole of xprop's output is read first: a pipe into grep -q would cut a long
# one (the icon's pixels) short and fail it under pipefail.
window_property_has() {  # property, text
  local value
  value=$(xprop -id "$window" "$1" 2>/dev/null) && [[ $value == *"$2"* ]]
}

line_written() { [[ $(wc -l <"$1") -ge 1 ]]; }
not_running() { ! kill -0 "$1" 2>/dev/null; }
clipboard_is() { xclip -selection clipboard -o 2>/dev/null | cmp -s - "$1"; }
find_window() {  # title pattern
  window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) && [[ -n "$window" ]]
}

# Starts the Linux window program, with its output in program.log, and waits
# for its window. Environment assignments may come first, as env takes them.
start_program() {  # [NAME=VALUE...] program
  env "$@" >"$work/program.log" 2>&1 &
  program_pid=$!
  retry 3000 find_window '^Quelvaro$' || fail "no window named Quelvaro appeared"
}

# Starts Xvfb with one screen of the given size, with any further options of
# the caller's, and points DISPLAY and Qt at it. The server never resets: an
# X server resets when its last client leaves, and drops a client that
# connects meanwhile, such as the program starting just as one of the test's
# own xdotool or xclip calls ends. The program then cannot connect at all.
# The root window's properties stay too when no client is left.
start_xvfb() {  # WIDTHxHEIGHTxDEPTH [Xvfb options...]
  : >"$work/display"
  Xvfb -displayfd 3 -noreset -screen 0 "$@" -nolisten tcp 3>"$work/display" \
    </dev/null >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  retry 1200 line_written "$work/display" || fail "Xvfb did not start"
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=xcb
}

# Puts the keysyms (such as U4E2D for 中) on spare keys of the keyboard, before
# the program starts. xdotool types a character the keyboard lacks by mapping
# it onto a spare key for the moment of the key press; on a busy machine the
# program may read the press only after the mapping has gone back, and then
# types nothing.
map_spare_keys() {  # keysym...
  local spare keysym expressions=()
  mapfile -t spare < <(xmodmap -pke | awk 'NF == 3 { print $2 }')
  for keysym in "$@"; do
    expressions+=(-e "keycode ${spare[${#expressions[@]} / 2]} = $keysym")
  done
  xmodmap "${expressions[@]}" || fail "cannot put $* on the keyboard"
}

# Offers the file's text on the clipboard, the way another program's copy does.
offer() {
  xclip -selection clipboard -i -verbose <"$1" >"$work/xclip.log" 2>&1 &
  clip_pid=$!
  watching "$clip_pid" xclip retry 1200 clipboard_is "$1" || fail "xclip did not take the clipboard"
}

# How often the xclip of the last offer has handed out its text: with -verbose
# it announces each request for the text before it waits for it.
requests_served() {
  echo $(($(grep -c 'Waiting for selection request number' "$work/xclip.log") - 1))
}
# A paste is under way once it has been clicked; it has its text once xclip
# has served one request more than before the click. Only then may the next
# offer take xclip's place.
expect_fetched() {  # requests served before the click, what
  fetched() { (($(requests_served) > $1)); }
  watching "$clip_pid" xclip retry 3000 fetched "$1" ||
    fail "$2: the program did not fetch the offered text"
}
# Clicks the middle of a control of the program's window ($window). A test
# that clicks otherwise defines its own click after sourcing this file.
click() {  # name, left, top, width, height
  xdotool mousemove --window "$window" $(($2 + $4 / 2)) $(($3 + $5 / 2)) click 1 ||
    fail "cannot click $1"
}
# Clicks a Paste button with click and waits for the paste to have its text.
click_paste() {  # ButtonN, click's further arguments...
  local served
  served=$(requests_served)
  click "$@"
  expect_fetched "$served" "${what:+$what: }$1"
}

# Copy takes the clipboard over from xclip, which then ends; what the program
# puts there is read back and compared with what is expected.
expect_copied() {  # expected file, what
  retry 3000 not_running "$clip_pid" || fail "$2: the program did not take the clipboard"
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

# Asks the window to close and expects the program to end with exit code 0.
close_and_expect_success() {  # x_close_window, what
  "$1" "$window" || fail "$2: cannot ask the window to close"
  retry 3000 not_running "$program_pid" || fail "$2: the program did not end when its window closed"
  local status=0
  wait "$program_pid" || status=$?
  program_pid=
  [[ $status -eq 0 ]] || fail "$2: the program ended with exit code $status"
}

# Helpers of the tests that run the window program under Wine on a private X
# server, on top of the X session helpers of both windows' tests. Expects
# $work, a scratch folder, and fills in $xvfb_pid, $program_pid and $window.

# shellcheck source=tests/ui/x11_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../x11_session.sh"
# shellcheck source=tests/windows/wine_locale.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../windows/wine_locale.sh"
# The locale the program runs in: QUELVARO_WINE_LOCALE, C.UTF-8 by default.
use_wine_locale "${QUELVARO_WINE_LOCALE:-C.UTF-8}" || exit 1

# The main window of the program started last: Wine marks its X windows with
# the process; one started through start.exe is the only one.
find_main_window() {
  local owner=()
  [[ -n "${started_directly:-}" ]] && owner=(--all --pid "$program_pid")
  window=$(xdotool search "${owner[@]}" --name '^Quelvaro$' 2>/dev/null | head -n1) &&
    [[ -n "$window" ]]
}

# The loader for the program: Debian's wine script runs the 32-bit loader
# when it is installed, which cannot start a 64-bit program by itself where
# the 32-bit one cannot run; the 64-bit loader is taken straight then.
pick_loader() {  # program
  local offset machine
  offset=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  machine=$(od -An -tx2 -j$((offset + 4)) -N2 "$1" | tr -d ' ')
  loader=wine
  program_bits=32
  if [[ "$machine" == 8664 ]]; then
    program_bits=64
    if command -v wine64 >/dev/null; then
      loader=wine64
    elif [[ -x /usr/lib/wine/wine64 ]]; then
      loader=/usr/lib/wine/wine64
    fi
  fi
}

# Runs Wine on a prefix of this test's own: hard links to the files of
# $WINEPREFIX (made first if it is not there), or a copy where links cannot
# be made. The registry files are copied, as Wine writes them in place.
use_wine_prefix() {  # folder
  export WINEDEBUG=-all
  pick_loader "$program"
  local shared=${WINEPREFIX:-$HOME/.wine}
  if [[ ! -f "$shared/system.reg" ]]; then
    mkdir -p "$shared"
    WINEPREFIX=$shared timeout 600 "$loader" wineboot --init </dev/null >"$work/wineboot.log" 2>&1 ||
      true
    WINEPREFIX=$shared timeout 120 wineserver -w </dev/null >/dev/null 2>&1 || true
    [[ -f "$shared/system.reg" ]] || fail "cannot initialise the Wine prefix $shared"
  fi
  cp -al "$shared" "$1" 2>/dev/null || cp -a "$shared" "$1"
  local reg
  for reg in "$1"/*.reg; do
    cp --remove-destination "$shared/$(basename "$reg")" "$reg"
  done
  export WINEPREFIX=$1
  # The server stays until stop_wine, so programs started under a memory
  # limit do not start it under theirs; it writes to nothing of the test's.
  wineserver -p </dev/null >"$work/wineserver.log" 2>&1
}

# Starts the program, launched through start.exe with a show state when one
# is given (/max, /min), and waits for its window. With $memory_limit set, the
# program gets that much address space, in KiB. Nothing of Wine's keeps
# the test's own output open: the Wine server it starts writes to a log.
start_program() {  # program [show state]
  if [[ $# -gt 1 ]]; then
    "$loader" start /wait "$2" "$(winepath_of "$1")" </dev/null >>"$work/program.log" 2>&1 &
  else
    (
      [[ -z "${memory_limit:-}" ]] || ulimit -v "$memory_limit"
      exec "$loader" "$1" </dev/null >>"$work/program.log" 2>&1
    ) &
  fi
  program_pid=$!
  started_directly=
  [[ $# -gt 1 ]] || started_directly=1
  window=
  retry 6000 find_main_window || fail "no window named Quelvaro appeared"
}

winepath_of() { printf 'Z:%s' "${1//\//\\}"; }

# Closes the window and expects exit code 0: a shown window by Alt+F4, which
# goes to the window under the pointer, a minimised one by taskkill, which
# asks the program's windows to close.
close_program() {
  if xdotool search --onlyvisible --name '^Quelvaro$' >/dev/null 2>&1; then
    xdotool mousemove --window "$window" 10 300 click 1 key alt+F4 || fail "cannot press Alt+F4"
  else
    timeout 60 "$loader" taskkill /im quelvaro.exe </dev/null >>"$work/program.log" 2>&1 ||
      fail "taskkill cannot ask the window to close"
  fi
  retry 3000 not_running "$program_pid" || fail "the program did not end when its window closed"
  local status=0
  wait "$program_pid" || status=$?
  program_pid=
  [[ $status -eq 0 ]] || fail "the program ended with exit code $status"
}

# Ends every Wine process of this test's prefix and its server.
stop_wine() {
  [[ -n "${WINEPREFIX:-}" && "$WINEPREFIX" == "$work"/* ]] || return 0
  timeout 30 wineserver -k </dev/null >/dev/null 2>&1
  timeout 30 wineserver -w </dev/null >/dev/null 2>&1
}

# The processes of this test's Wine prefix, with what each waits on: for the
# message of a test that finds Wine blocked.
list_wine_processes() {
  local pid environ
  for pid in $(pgrep -d ' ' -f 'wine|\.exe'); do
    # Errors are silenced before the file is opened: one that has ended has none.
    environ=$(tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ") || continue
    [[ $'\n'$environ$'\n' == *$'\n'"WINEPREFIX=$WINEPREFIX"$'\n'* ]] || continue
    ps -o pid=,stat=,wchan:24=,etimes=,args= -p "$pid" || true
  done
}

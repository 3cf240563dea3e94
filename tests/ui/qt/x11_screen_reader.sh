#!/usr/bin/env bash
# The real program as a screen reader meets it: on a private X server, with a
# private D-Bus session and its own accessibility bus (at-spi-bus-launcher,
# which starts the AT-SPI registry on that bus), read and driven through
# pyatspi by screen_reader.py.
# Usage: x11_screen_reader.sh QUELVARO
set -euo pipefail

program=$1
here=$(dirname "$0")
work=$(mktemp -d)
# shellcheck source=tests/ui/x11_session.sh
source "$here/../x11_session.sh"

bus_pid=
launcher_pid=
finish() {
  set +e
  # The program first, then the accessibility bus, then the session bus.
  end_processes "$program_pid" "$launcher_pid" "$bus_pid"
  program_pid=
  cleanup
}
trap finish EXIT

start_xvfb 1280x1024x24

: >"$work/bus"
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" \
  </dev/null >"$work/dbus.log" 2>&1 &
bus_pid=$!
watch "$bus_pid" "the session bus"
retry 1200 line_written "$work/bus" || fail "the session bus did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS

/usr/libexec/at-spi-bus-launcher --launch-immediately </dev/null >"$work/at-spi.log" 2>&1 &
launcher_pid=$!
accessibility_bus() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    2>/dev/null | grep -q 'string "unix:'
}
retry 1200 accessibility_bus || fail "the accessibility bus did not start"

# The characters screen_reader.py types beyond the keyboard's: 中 and 😀.
map_spare_keys U4E2D U1F600

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" >"$work/program.log" 2>&1 &
program_pid=$!
retry 3000 find_window '^Quelvaro$' || fail "no window named Quelvaro appeared"

# Debian's own Python, which has pyatspi.
/usr/bin/python3 "$here/screen_reader.py" "$program_pid" "$work" 2>&1 | tee "$work/reader.log"
[[ ${PIPESTATUS[0]} -eq 0 ]] || fail "the screen reader's view"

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
# shellcheck source=tests/ui/qt/accessibility_buses.sh
source "$here/accessibility_buses.sh"

finish() {
  set +e
  # The program first, then the buses.
  end_processes "$program_pid"
  program_pid=
  end_accessibility_buses
  cleanup
}
trap finish EXIT

start_xvfb 1280x1024x24
start_accessibility_buses

# The characters screen_reader.py types beyond the keyboard's: 中 and 😀.
map_spare_keys U4E2D U1F600

start_program QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program"

# Debian's own Python, which has pyatspi.
/usr/bin/python3 "$here/screen_reader.py" "$program_pid" "$work" 2>&1 | tee "$work/reader.log"
[[ ${PIPESTATUS[0]} -eq 0 ]] || fail "the screen reader's view"

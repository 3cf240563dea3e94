#!/usr/bin/env bash
# Installs what is missing, builds the window program and opens its window.
set -euo pipefail
cd "$(dirname "$0")/.."

no_display() {
  echo "tools/run.sh: no display to open the window on ($1); run it in a desktop session." >&2
  exit 1
}
[[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]] || no_display "DISPLAY is not set"

tools/install-deps.sh tools/packages-run.txt

# A tree of its own, so that opening the program needs none of the test packages.
cmake -S . -B build/app -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELVARO_TESTS=OFF \
  -DQUELVARO_BENCH=OFF -DQUELVARO_CLI=OFF >/dev/null
cmake --build build/app --target quelvaro

# Qt's own complaint about a display it cannot reach runs to many lines; one
# is enough.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
{ build/app/ui/qt/quelvaro 2>"$log"; } 2>/dev/null || status=$?
if [[ $status -ne 0 ]] && grep -qiE 'could not connect to display|platform plugin' "$log"; then
  no_display "cannot connect to ${DISPLAY:-${WAYLAND_DISPLAY:-the display}}"
fi
[[ $status -eq 0 ]] || cat "$log" >&2
exit $status

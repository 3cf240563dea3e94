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

# The release tree is shared with tools/test.sh. Without the test packages the
# tests and benchmarks are left out of this build, and their switches are taken
# out of the cache again afterwards, so that the next configure, once those
# packages are there, builds them as by default.
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
tests=ON
installed libgtest-dev && installed libbenchmark-dev || tests=OFF
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUELVARO_TESTS=$tests -DQUELVARO_BENCH=$tests >/dev/null
status=0
cmake --build build/release --target quelvaro || status=$?
if [[ $tests == OFF ]]; then  # each entry goes with the comment lines before it
  cache=build/release/CMakeCache.txt
  awk '/^\/\//      { doc = doc $0 "\n"; next }
       /^QUELVARO_(TESTS|BENCH):BOOL=OFF$/ { doc = ""; next }
                  { printf "%s", doc; doc = ""; print }
       END        { printf "%s", doc }' "$cache" >"$cache.new"
  mv "$cache.new" "$cache"
fi
[[ $status -eq 0 ]] || exit $status

# Qt's own complaint about a display it cannot reach runs to many lines; one
# is enough.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
{ build/release/ui/quelvaro 2>"$log"; } 2>/dev/null || status=$?
if [[ $status -ne 0 ]] && grep -qiE 'could not connect to display|platform plugin' "$log"; then
  no_display "cannot connect to ${DISPLAY:-${WAYLAND_DISPLAY:-the display}}"
fi
[[ $status -eq 0 ]] || cat "$log" >&2
exit $status

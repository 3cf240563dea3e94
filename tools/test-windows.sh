#!/usr/bin/env bash
# Cross-builds the Windows programs, 64-bit and 32-bit, with mingw-w64 and runs
# their tests under Wine. Installs what is missing first.
# Usage: tools/test-windows.sh [COUNT_FILE]
# COUNT_FILE, if given, receives the numbers of tests that passed and that were
# skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh tools/packages-run.txt tools/packages-test.txt tools/packages-windows.txt

source tools/ctest-counts.sh

# The suites run the programs under Wine in Chinese Windows' locale too,
# which Wine takes from the system's zh_CN.UTF-8: generated here once (the
# locales package brings its sources).
if [[ $(LC_ALL=zh_CN.UTF-8 locale charmap 2>/dev/null) != UTF-8 ]]; then
  sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  echo "=== generating the locale zh_CN.UTF-8"
  "${sudo[@]}" localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi

jobs=$(nproc)
mkdir -p build
export WINEPREFIX=$PWD/build/wine WINEDEBUG=-all
# Debian's wine command starts 32-bit Wine first; wine64 runs 64-bit programs
# by itself.
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wine_log=$PWD/build/wine.log
# Debian builds Wine without its preloader, so nothing keeps Linux from placing
# the loader's heap (anywhere in the gigabyte above the loader, which sits at
# 0x7d000000) over the page Wine maps at 0x7ffe0000 in every Windows process.
# Now and then a program then dies before it starts: "failed to map the shared
# user data", exit status 1, nothing written. With address randomisation off,
# the heap starts right after the loader; every Wine process here runs so.
fixed_layout=(setarch -R)
if ! setarch -R true 2>/dev/null; then
  fixed_layout=()
  echo "NOTE: address randomisation cannot be turned off here, so a Wine program" \
    "may now and then fail before it starts (failed to map the shared user data)."
fi

# Wine's server and its services outlive the programs that start them, keeping
# whatever those had open. Started here with nothing but a log open, they
# cannot hold the pipe from CTest to tee, which would wait for them to exit.
mkdir -p "$WINEPREFIX"
wineserver -k </dev/null >>"$wine_log" 2>&1 || true  # one left from an earlier run
wineserver -p </dev/null >>"$wine_log" 2>&1
trap 'wineserver -k </dev/null >>"$wine_log" 2>&1 || true' EXIT
echo "=== Wine prefix $WINEPREFIX"
# No Mono and no Gecko: no program here needs them, and wineboot would offer
# to download them.
WINEDLLOVERRIDES="mscoree,mshtml=" "${fixed_layout[@]}" "$wine64" wineboot --init </dev/null >>"$wine_log" 2>&1
# Debian's wine command runs the 32-bit loader, which only a kernel that runs
# 32-bit programs can start. The first 32-bit program in a prefix starts
# slowly while Wine sets up its 32-bit side; that happens here, once, rather
# than in the first test, whose time it would eat.
runs_32bit=
if "${fixed_layout[@]}" wine --version >/dev/null 2>&1; then
  runs_32bit=1
  echo "=== 32-bit Wine starts here: the 32-bit programs are tested too"
  timeout 1800 "${fixed_layout[@]}" wine cmd /c exit </dev/null >>"$wine_log" 2>&1 ||
    echo "NOTE: the first 32-bit Wine program did not end well; see $wine_log"
fi

passed=0
skipped=0
run_preset() {  # preset
  local dir="build/$1"
  echo "=== $dir"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  "${fixed_layout[@]}" ctest --preset "$1" -j "$jobs" | tee "$dir/ctest.log"
  local counts
  read -ra counts <<<"$(ctest_counts "$dir/ctest.log")"
  passed=$((passed + counts[0]))
  skipped=$((skipped + counts[1]))
  preset_skipped=${counts[1]}
}

run_preset windows-x64
run_preset windows-x86
if [[ -n $runs_32bit && $preset_skipped -ne 0 ]]; then
  echo "FAIL: 32-bit Wine starts here, yet $preset_skipped 32-bit tests were skipped" >&2
  exit 1
fi
if [[ -z $runs_32bit ]]; then
  echo "NOTE: this machine runs no 32-bit programs, so 32-bit Wine cannot start here:" \
    "the 32-bit Windows programs were built, but only the tests that do not run them ran."
fi
echo "windows: $passed passed, 0 failed, $skipped skipped"
if [[ $# -gt 0 ]]; then echo "$passed $skipped" >"$1"; fi

#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit, window,
# command-line and install tests; the Debian package, installed and removed
# again; the same tests under AddressSanitizer and UndefinedBehaviorSanitizer;
# the fuzz targets for a bounded time; and the Windows programs, cross-built
# and tested under Wine (tools/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh tools/packages-run.txt tools/packages-test.txt

source tools/ctest-counts.sh

jobs=$(nproc)
passed=0
skipped=0
run_suite() {  # name, cmake options...
  local dir="build/$1"
  shift
  echo "=== $dir"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure | tee "$dir/ctest.log"
  local counts
  read -ra counts <<<"$(ctest_counts "$dir/ctest.log")"
  passed=$((passed + counts[0]))
  skipped=$((skipped + counts[1]))
}

run_suite release -DCMAKE_BUILD_TYPE=Release -DQUELVARO_TESTS=ON -DQUELVARO_BENCH=ON
echo "=== the Debian package"
tools/test-package.sh build/release
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVARO_SANITIZE=ON \
  -DQUELVARO_BENCH=OFF
CXX=clang++ run_suite fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVARO_FUZZ=ON \
  -DQUELVARO_TESTS=OFF -DQUELVARO_BENCH=OFF -DQUELVARO_WINDOW=OFF -DQUELVARO_CLI=OFF
tools/test-windows.sh build/windows.count
read -ra counts <build/windows.count
passed=$((passed + counts[0]))
skipped=$((skipped + counts[1]))
echo "total: $passed passed, 0 failed, $skipped skipped"

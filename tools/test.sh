#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit and window
# tests, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# and the fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh tools/packages-run.txt tools/packages-test.txt

jobs=$(nproc)
run_suite() {  # name, cmake options...
  local dir="build/$1"
  shift
  echo "=== $dir"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
}

run_suite release -DCMAKE_BUILD_TYPE=Release
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVARO_SANITIZE=ON \
  -DQUELVARO_BENCH=OFF
CXX=clang++ run_suite fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVARO_FUZZ=ON \
  -DQUELVARO_TESTS=OFF -DQUELVARO_BENCH=OFF -DQUELVARO_WINDOW=OFF -DQUELVARO_CLI=OFF

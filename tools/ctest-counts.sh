# Sourced by the test scripts: counts what a CTest log says of its tests.
# ctest_counts LOG prints "PASSED SKIPPED": a skipped test did not pass, it is
# counted apart.
ctest_counts() {
  local total skipped
  total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$1")
  skipped=$(grep -c '\*\*\*Skipped' "$1" || true)
  echo "$((${total:-0} - skipped)) $skipped"
}

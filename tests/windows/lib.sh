# Helpers for the tests of the Windows programs and packages. A test script
# sources this; it then runs in a fresh folder of its own, removed at the end.
set -uo pipefail
work=$(mktemp -d)
cleanups=()
cleanup() {
  local step
  for step in "${cleanups[@]}"; do eval "$step"; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

finish() {
  [[ $failures -eq 0 ]] && echo "all checks passed"
  exit $((failures > 0))
}

# Wine writes CR LF for the programs' text output.
strip_cr() { tr -d '\r'; }

# Processes of the test's own whose end ends every wait, by pid: the name to
# tell.
declare -A watched=()

# wait_until SECONDS COMMAND...: true once COMMAND succeeds, false if it has
# not within SECONDS, or if a watched process has ended and COMMAND still
# does not succeed.
wait_until() {
  local deadline=$((SECONDS + $1)) pid
  shift
  until "$@"; do
    for pid in "${!watched[@]}"; do
      kill -0 "$pid" 2>/dev/null && continue
      "$@" && return 0
      echo "${watched[$pid]} has ended while the test waited for: $*" >&2
      return 1
    done
    ((SECONDS >= deadline)) && return 1
    sleep 0.5
  done
}

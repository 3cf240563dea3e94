# Helpers for the tests that run the built quelvaro-cli.
# A test script sources this with the program's path as its first argument;
# it then runs in a fresh folder of its own, removed at the end. A Windows
# program (.exe) runs under Wine.
set -uo pipefail
cli=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
windows=false
if [[ $cli == *.exe ]]; then
  windows=true
  source "$(dirname "${BASH_SOURCE[0]}")/wine.sh"
fi
chmod 755 "$work"
cd "$work" || exit 1
failures=0

# not_on_windows REASON: false, after saying why, when the program is the
# Windows one; for the cases that cannot apply there.
not_on_windows() {
  if $windows; then
    echo "skipped on Windows: $1"
    return 1
  fi
}

# only_linux_from_here REASON...: ends the suite here, after saying why, when
# the program is the Windows one; what follows cannot apply there.
only_linux_from_here() {
  if $windows; then
    echo "skipped on Windows: $*"
    finish
    exit 0
  fi
}

fail() {
  echo "FAIL: $*" >&2
  if $windows && [[ -s wine-trace ]]; then
    echo "  Wine's trace of the last run, its last 40 lines:" >&2
    tail -n 40 wine-trace | sed 's/^/    /' >&2
  fi
  failures=$((failures + 1))
}

# bytes TEXT: writes TEXT with its backslash escapes (\r, \n, \t, \0, \xHH)
# turned into bytes.
bytes() { printf '%b' "$1"; }

# run ARGS...: runs the program with standard input from $stdin (default
# /dev/null); leaves its output in `out`, its messages in `err` and its exit
# status in $status.
run() {
  if $windows; then
    traced_run "$@"
    return
  fi
  "${on_one_processor[@]}" "$cli" "$@" <"${stdin:-/dev/null}" >out 2>err
  status=$?
}

# With on_one_processor=("${one_processor[@]}"), run runs the program on one
# processor only, where it writes without a second thread (Linux only).
on_one_processor=()
one_processor=(taskset -c "$(taskset -pc $$ 2>/dev/null | sed 's/.*: //; s/[-,].*//')")

# run_in_pieces PIECES ARGS...: run with standard input a pipe that hands over
# the pieces (escapes as in bytes; the array named PIECES) as separate reads:
# each is written once the program has read all before it. An empty piece is
# a pause.
run_in_pieces() {
  local -n pieces_=$1
  shift
  local part files=()
  for part in "${pieces_[@]}"; do
    files+=("piece-${#files[@]}")
    bytes "$part" >"${files[-1]}"
  done
  mkfifo pipe
  python3 "$(dirname "${BASH_SOURCE[0]}")/feed_pieces.py" pipe "${files[@]}" &
  stdin=pipe run "$@"
  wait
  rm pipe "${files[@]}"
}

# expect_out NAME TEXT: the last run wrote exactly TEXT (escapes as in bytes).
expect_out() {
  bytes "$2" >expected
  cmp -s expected out || fail "$1: wrote $(od -An -c out | tr -s ' ' | head -c 300)" \
    "instead of $(od -An -c expected | tr -s ' ' | head -c 300)"
}

# expect_status NAME N
expect_status() { [[ $status -eq $2 ]] || fail "$1: exit status $status, not $2 ($(head -c 300 err))"; }

# expect_err NAME LINE: the last run's standard error is exactly LINE.
expect_err() {
  [[ "$(cat err)" == "$2" && $(wc -l <err) -eq 1 ]] ||
    fail "$1: said '$(head -c 300 err)' instead of '$2'"
}

# expect_results CASE...: each CASE is 'ARGUMENTS|OUTPUT', the arguments split
# by commas; the program run with them succeeds and writes exactly OUTPUT.
expect_results() {
  local case arguments result
  for case in "$@"; do
    IFS='|' read -r arguments result <<<"$case"
    IFS=',' read -ra arguments <<<"$arguments"
    run "${arguments[@]}"
    expect_status "${arguments[*]}" 0
    expect_out "${arguments[*]}" "$result"
  done
}

# expect_refusals CASE...: each case, "arguments|exit status|message" with
# the arguments split at commas, is run with -o target and refused with that
# status and message; target still holds "old" and a CR, and the folder
# holds the script's `files` and nothing more.
expect_refusals() {
  local case arguments code message
  for case in "$@"; do
    IFS='|' read -r arguments code message <<<"$case"
    IFS=',' read -ra arguments <<<"$arguments"
    run "${arguments[@]}" -o target
    expect_status "${arguments[*]}" "$code"
    expect_err "${arguments[*]}" "quelvaro-cli: $message"
    [[ "$(cat target)" == $'old\r' ]] || fail "${arguments[*]}: the -o file changed"
    expect_files "${arguments[*]}" "${files[@]}"
  done
}

# expect_files NAME FILE...: the current folder holds exactly these files
# (besides run's own out, err, expected and wine-trace), so nothing was left
# behind.
expect_files() {
  local name=$1 have want
  shift
  have=$(ls -A | grep -vxE 'out|err|expected|wine-trace' | sort | tr '\n' ' ')
  want=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
  [[ "$have" == "$want" ]] || fail "$name: the folder holds '$have', not '$want'"
}

finish() {
  if [[ $failures -eq 0 ]]; then
    echo "all passed"
  else
    echo "$failures failed"
    exit 1
  fi
}

#!/usr/bin/env bash
# Keeps the machine busy the way other work beside a test does, to try a
# test under load: every processor busy, X servers starting and ending every
# 0.1 to 0.9 s on displays of their own, and, when a command is given, that
# command run again and again beside them (for a second Orca session, the
# Orca test itself: tests/ui/qt/x11_orca.sh build/rel/quelvaro).
# Usage: busy-machine.sh SECONDS [COMMAND...]
# Ends after SECONDS, or when asked to end, with all it started.
set -uo pipefail

seconds=$1
shift
work=$(mktemp -d)
pids=()

finish() {
  trap - EXIT TERM INT
  local pid
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 0' TERM INT

# Each in a process group of its own, so that ending it ends what it runs.
set -m

for ((cpu = 0; cpu < $(nproc); cpu++)); do
  yes >/dev/null &
  pids+=($!)
done

(
  while :; do
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" \
      </dev/null >/dev/null 2>&1 &
    server=$!
    sleep "0.$((RANDOM % 9 + 1))"
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  done
) &
pids+=($!)

if (($# > 0)); then
  (
    run=0
    while :; do
      run=$((run + 1))
      if "$@" >"$work/beside.log" 2>&1; then
        echo "busy-machine: run $run of $* passed"
      else
        echo "busy-machine: run $run of $* failed:"
        grep -E '^FAIL' "$work/beside.log" || tail -n 5 "$work/beside.log"
      fi
    done
  ) &
  pids+=($!)
fi

# In the background, so that a TERM ends the wait at once.
sleep "$seconds" &
wait $!

#!/usr/bin/env bash
# Orca, the screen reader, reading the real program: on a private X server
# with a window manager, a private session bus and accessibility bus, and
# speech-dispatcher with no sound card, whose one output module writes every
# utterance to a file. orca_speech.py drives the program with keys and
# compares what Orca said with its table of cases.
# Usage: x11_orca.sh QUELVARO [MEMORY_CAN_RUN_OUT]
# MEMORY_CAN_RUN_OUT, yes unless no, tells whether the program may be given
# less memory than a command needs, to see Orca read the error box.
set -euo pipefail

program=$1
memory_can_run_out=${2:-yes}
here=$(dirname "$0")
work=$(mktemp -d)
# shellcheck source=tests/ui/x11_session.sh
source "$here/../x11_session.sh"
# shellcheck source=tests/ui/qt/accessibility_buses.sh
source "$here/accessibility_buses.sh"

wm_pid=
speech_pid=
orca_pid=
finish() {
  set +e
  end_processes "$program_pid"
  # unshare waits out a SIGTERM; killed, it kills Orca with it.
  [[ -z "$orca_pid" ]] || kill -KILL "$orca_pid" 2>/dev/null
  # speech-dispatcher, asked to end while its output module ends, can hang in
  # its own exit for ever.
  [[ -z "$speech_pid" ]] || kill -KILL "$speech_pid" 2>/dev/null
  end_processes "$orca_pid" "$speech_pid" "$wm_pid"
  program_pid=
  end_accessibility_buses
  cleanup
}
trap finish EXIT

# Orca, speech-dispatcher and the buses keep their settings, caches and
# sockets in the test's own folders.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
  XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
speech=$work/speech.txt
: >"$speech"

start_xvfb 1280x1024x24
start_accessibility_buses

# A window manager gives the window the focus as a desktop does; Orca
# follows the active window.
openbox --sm-disable </dev/null >"$work/openbox.log" 2>&1 &
wm_pid=$!
watch "$wm_pid" openbox
window_manager_runs() { [[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *'window id'* ]]; }
retry 1200 window_manager_runs || fail "openbox did not start"

# No sound card: ALSA's null device lets speech-dispatcher start, and its
# generic module runs a command for every utterance, which appends it to the
# speech file and then takes a tenth of a second, as speaking it would: the
# speech-dispatcher client Orca uses misses the end of an utterance that is
# over before the request to speak it has returned, and Orca's say all then
# waits for it for ever.
mkdir -p "$work/speechd/modules"
cat >"$work/speechd/speechd.conf" <<EOF
AudioOutputMethod "alsa"
AudioALSADevice "null"
AddModule "file" "sd_generic" "file.conf"
DefaultModule file
EOF
cat >"$work/speechd/modules/file.conf" <<EOF
GenericExecuteSynth "printf '%s\\\\n' \\'\$DATA\\' >> '$speech'; sleep 0.1"
GenericLanguage "en" "en" "utf-8"
GenericLanguage "zh" "zh" "utf-8"
AddVoice "en" "MALE1" "file"
AddVoice "zh" "MALE1" "file"
DefaultVoice "file"
EOF
speech-dispatcher --run-single --timeout 0 --communication-method unix_socket \
  --config-dir "$work/speechd" --socket-path "$work/speechd/socket" \
  --pid-file "$work/speechd/pid" --log-dir "$work" \
  </dev/null >"$work/speech-dispatcher.out" 2>&1 &
speech_pid=$!
watch "$speech_pid" speech-dispatcher
retry 1200 test -S "$work/speechd/socket" || fail "speech-dispatcher did not start"
# Orca reaches this speech-dispatcher and starts no other.
export SPEECHD_ADDRESS=unix_socket:$work/speechd/socket SPEECHD_CMD=/bin/false

# Orca will not start while another Orca of the same user runs anywhere on
# the machine, which it looks for by name; in a process namespace of its own
# it sees only itself. Its first words tell that it is ready.
orca=(orca)
for namespace in "unshare --pid --mount-proc --kill-child" \
  "unshare --user --map-root-user --pid --mount-proc --kill-child"; do
  # shellcheck disable=SC2086
  if $namespace true 2>/dev/null; then
    read -ra orca <<<"$namespace orca"
    break
  fi
done
# Its debug log tells what it made of every key and event, shown for a case
# that fails.
"${orca[@]}" --debug-file "$work/orca-debug.log" </dev/null >"$work/orca.log" 2>&1 &
orca_pid=$!
watch "$orca_pid" Orca
orca_on() { grep -qx 'Screen reader on.' "$speech"; }
retry 1200 orca_on || fail "Orca did not say it is on"

# The program as a desktop starts it: Qt turns its accessibility on because
# Orca runs. Its warnings carry the time of day, as Orca's debug log does.
QT_MESSAGE_PATTERN='%{time hh:mm:ss.zzz} %{type}: %{message}' "$program" >"$work/program.log" 2>&1 &
program_pid=$!

# Debian's own Python, which has pyatspi.
MEMORY_CAN_RUN_OUT=$memory_can_run_out /usr/bin/python3 "$here/orca_speech.py" "$speech" "$work" \
  "Xvfb=$xvfb_pid" "window manager=$wm_pid" "speech-dispatcher=$speech_pid" \
  "Orca=$orca_pid" "program=$program_pid" 2>&1 | tee "$work/cases.log"
[[ ${PIPESTATUS[0]} -eq 0 ]] || fail "what Orca said"

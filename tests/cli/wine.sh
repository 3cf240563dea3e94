# Runs quelvaro-cli.exe under Wine for the suites: sourced by lib.sh when the
# program is a Windows one. QUELVARO_CLI_RUNNER names the runner (default
# wine); WINEPREFIX, when set, the Wine folder to use; QUELVARO_WINE_LOCALE
# the locale (default C.UTF-8, which Wine takes as English Windows, code page
# 1252; zh_CN.UTF-8 is Chinese Windows, code page 936).
export WINEDEBUG=-all
source "$(dirname "${BASH_SOURCE[0]}")/../windows/wine_locale.sh"
use_wine_locale "${QUELVARO_WINE_LOCALE:-C.UTF-8}" || exit 1
read -ra runner <<<"${QUELVARO_CLI_RUNNER:-wine}"
# Debian's wine starts its 32-bit loader whenever that is installed, even for
# a 64-bit program, and a kernel without 32-bit support cannot run it; the
# 64-bit loader runs a 64-bit program by itself.
if [[ ${runner[*]} == wine ]] && ! wine --version >/dev/null 2>&1 &&
  [[ -x /usr/lib/wine/wine64 ]]; then
  runner=(/usr/lib/wine/wine64)
fi

# The server comes from the runner's own folder when the runner is a path.
wineserver=wineserver
[[ ${runner[0]} == */* && -x $(dirname "${runner[0]}")/wineserver ]] &&
  wineserver=$(dirname "${runner[0]}")/wineserver

# A new Wine folder is made once, whatever the number of suites starting at
# the same time. Then Wine's server is started here, with none of the test's
# descriptors: a server started by the program under test would inherit its
# standard output, and whoever reads that to the end would wait for the
# server. It stays up a while between the programs the suites run.
prefix=${WINEPREFIX:-$HOME/.wine}
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [[ ! -f $prefix/system.reg ]]; then
    "${runner[@]}" wineboot -i </dev/null >/dev/null 2>&1 9>&-
  fi
  "$wineserver" -p60 </dev/null >/dev/null 2>&1 9>&-
) 9>"$prefix.quelvaro-lock"

# A 32-bit program needs 32-bit Wine, which a kernel without 32-bit support
# cannot start: the suite is skipped then (77, which CTest reports so).
if ! "${runner[@]}" "$cli" --version </dev/null >/dev/null 2>&1 && ! wine --version >/dev/null 2>&1
then
  echo "skipped: this machine cannot start $(basename "$cli") (no 32-bit Wine here)"
  exit 77
fi

# $cli becomes a script outside the test folder that runs the program;
# $cli_exe stays the program itself.
cli_exe=$cli
wrapper_dir=$(mktemp -d)
trap 'rm -rf "$work" "$wrapper_dir"' EXIT
printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$(printf '%q ' "${runner[@]}")" "$cli" \
  >"$wrapper_dir/quelvaro-cli"
chmod 755 "$wrapper_dir/quelvaro-cli"
cli=$wrapper_dir/quelvaro-cli

# A run's own trace from Wine, kept for a case that fails: Wine's errors, the
# exceptions raised, the processes started, and what the program hands a
# debugger, which for a failed run is how it ended and what it saw of its
# standard handles, even when it could write no message.
wine_trace=fixme-all,warn+seh,+process
# Its lines begin with the thread's number, but for what the loader says
# before the first thread is made ("err:virtual:virtual_alloc_first_teb ...").
is_wine_trace='^([0-9a-f]{4}:)*(trace|warn|err|fixme):[a-z0-9_]+:'

# split_wine_trace FILE: Wine's trace lines of FILE go to wine-trace; the
# program's own stay in FILE.
split_wine_trace() {
  grep -aE "$is_wine_trace" "$1" >wine-trace
  grep -avE "$is_wine_trace" "$1" >"$1.program"
  mv "$1.program" "$1"
}

# traced_run ARGS...: run (lib.sh) with Wine's trace of the run in wine-trace,
# apart from the program's own messages in err.
traced_run() {
  WINEDEBUG=$wine_trace "${on_one_processor[@]}" "$cli" "$@" <"${stdin:-/dev/null}" >out 2>err
  status=$?
  split_wine_trace err
}

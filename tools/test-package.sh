#!/usr/bin/env bash
# Builds the Debian package from a release tree, installs it on this machine
# with apt-get, checks that both installed programs run, and removes it again.
# Usage: tools/test-package.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [[ $(dpkg-query -W -f='${Status}' quelvaro 2>/dev/null) == *'install ok installed'* ]]; then
  fail "a quelvaro package is installed already; remove it first (apt-get remove quelvaro)"
fi

rm -f "$build"/quelvaro_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/quelvaro_*.deb)
echo "built $(basename "$deb"): depends on $(dpkg-deb -f "$deb" Depends)"
grep -q libqt6widgets6 <<<"$(dpkg-deb -f "$deb" Depends)" || fail "the package does not depend on Qt"
grep -q qt6-wayland <<<"$(dpkg-deb -f "$deb" Recommends)" ||
  fail "the package does not recommend Qt's Wayland plugin"

lock=(-o DPkg::Lock::Timeout=900)
remove() {
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${lock[@]}" remove -y -qq quelvaro >/dev/null
}
trap remove EXIT
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${lock[@]}" install -y -qq "$deb" >/dev/null

[[ $(command -v quelvaro-cli) == /usr/bin/quelvaro-cli ]] || fail "quelvaro-cli is not on the PATH"
printf 'Ann\t1\r\nBob\t2\r\n' | quelvaro-cli -H $'Name\tNo' |
  cmp - <(printf 'Name\tNo\r\nAnn\t1\r\nName\tNo\r\nBob\t2\r\n') || fail "installed quelvaro-cli"
missing=$(ldd /usr/bin/quelvaro | grep 'not found' || true)
[[ -z $missing ]] || fail "the installed quelvaro lacks libraries: $missing"
# The installed window program opens its window on a private X server and
# ends with exit code 0 when the window is closed.
work=$(mktemp -d)
# shellcheck source=tests/ui/x11_session.sh
source "$(dirname "$0")/../tests/ui/x11_session.sh"
trap 'cleanup; remove' EXIT
start_xvfb 1280x1024x24
quelvaro >"$work/program.log" 2>&1 &
program_pid=$!
retry 3000 find_window '^Quelvaro$' || fail "the installed quelvaro showed no window"
close_and_expect_success "$build/tests/ui/qt/x_close_window" "the installed quelvaro"
echo "package installed, ran and was removed"

#!/usr/bin/env bash
# The installer, silently, as the current user: it installs the programs,
# the Start-menu entry and the entry under Apps; the entry opens the window;
# the uninstaller, silently too, leaves nothing behind, and refuses to start
# while Quelvaro runs.
# Usage: installer_test.sh EMULATOR INSTALLER VERSION FILES_DIR
# FILES_DIR holds the files the installer should install.
source "$(dirname "$0")/lib.sh"
wine=$1 installer=$2 version=$3 files=$4
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quelvaro'

# A private X server, there before any Wine program of this test starts. It
# never resets, which would drop a program connecting just as the last
# client leaves.
: >display
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>display >xvfb.log 2>&1 &
xvfb_pid=$!
watched[$xvfb_pid]=Xvfb
cleanups+=('kill "$xvfb_pid" 2>/dev/null')
line_written() { [[ -n "$(head -n1 display)" ]]; }
wait_until 120 line_written || { fail "Xvfb did not start"; finish; }
export DISPLAY=":$(head -n1 display)"

# A prefix of its own, with a server of its own: Wine's desktop process puts
# every window of its prefix on the display it was started with, and in the
# shared prefix the other tests start it with none. Linked to the shared one,
# but for the registry files, which Wine rewrites in place.
shared=${WINEPREFIX:-$HOME/.wine}
cp -al "$shared" prefix 2>/dev/null || cp -a "$shared" prefix
for reg in prefix/*.reg; do cp --remove-destination "$shared/$(basename "$reg")" "$reg"; done
export WINEPREFIX=$PWD/prefix
wineserver -p </dev/null >wineserver.log 2>&1
cleanups+=('wineserver -k </dev/null >/dev/null 2>&1')

# unix_path WINDOWS_PATH: where Wine keeps it.
unix_path() { "$wine" winepath -u "$1" </dev/null 2>/dev/null | strip_cr; }
# folder_of VARIABLE: the Unix path of a folder that Windows names in VARIABLE.
folder_of() { unix_path "$("$wine" cmd /c echo "%$1%" </dev/null 2>/dev/null | strip_cr)"; }
registered() { "$wine" reg query "$key" /v "$1" </dev/null >reg.out 2>&1 && strip_cr <reg.out; }
# Everything in the user's folders, but the temporary ones.
profile_files() {
  find "$profile" -path "$profile/Temp" -prune -o -path "$profile/AppData/Local/Temp" -prune \
    -o -print | sort
}

profile=$(folder_of USERPROFILE)
instdir="$(folder_of LOCALAPPDATA)/Programs/Quelvaro"
shortcut="$(folder_of APPDATA)/Microsoft/Windows/Start Menu/Programs/Quelvaro.lnk"
[[ "$instdir" == /* && "$shortcut" == /* ]] || fail "no user folders in the Wine prefix"
if [[ -e "$instdir" || -e "$shortcut" ]]; then
  echo "removing what an earlier run left" >&2
  rm -rf "$instdir" "$shortcut"
fi
profile_files >before

"$wine" "$installer" /S </dev/null >install.log 2>&1 || fail "the installer failed: $(cat install.log)"
for file in "$files"/*; do
  cmp -s "$file" "$instdir/$(basename "$file")" || fail "$(basename "$file") not installed as built"
done
[[ -f "$instdir/Uninstall.exe" ]] || fail "no uninstaller"
[[ -f "$shortcut" ]] || fail "no Start-menu entry"
grep -q "$version" <<<"$(registered DisplayVersion)" || fail "not listed under Apps with version $version"
grep -q 'Uninstall.exe" /S' <<<"$(registered QuietUninstallString)" || fail "no quiet uninstall command"
# Apps shows the size of the program folder, in KiB.
size=$(registered EstimatedSize | grep -o '0x[0-9a-fA-F]*')
folder_size=$(du -sk --apparent-size "$instdir" | cut -f1)
[[ -n $size ]] && (($(printf '%d' "$size") >= folder_size - 8 && $(printf '%d' "$size") <= folder_size + 8)) ||
  fail "Apps shows a size of ${size:-nothing}, not the folder's $folder_size KiB"

if [[ -f "$instdir/quelvaro-cli.exe" ]]; then
  "$wine" "$instdir/quelvaro-cli.exe" --version </dev/null 2>&1 | strip_cr >out
  grep -q "$version" out || fail "the installed quelvaro-cli.exe --version says: $(cat out)"
fi

# The Start-menu entry opens the window.
window_shown() { xdotool search --name '^Quelvaro$' >/dev/null 2>&1; }
window_gone() { ! window_shown; }
# Its output goes to a log: the program and Wine's desktop may outlive this test.
"$wine" start "$("$wine" winepath -w "$shortcut" </dev/null 2>/dev/null | strip_cr)" \
  </dev/null >window.log 2>&1
if wait_until 600 window_shown; then
  # While Quelvaro runs, Windows keeps its file: the uninstaller, run in
  # place so that its exit status is its own, fails and removes nothing.
  installed=$(ls -A "$instdir")
  "$wine" "$instdir/Uninstall.exe" /S "_?=$("$wine" winepath -w "$instdir" </dev/null 2>/dev/null |
    strip_cr)" </dev/null >>uninstall.log 2>&1 && fail "the uninstaller succeeded while Quelvaro ran"
  [[ $(ls -A "$instdir") == "$installed" ]] ||
    fail "the uninstaller removed files while Quelvaro ran: $(ls -A "$instdir")"
  [[ -f "$shortcut" && -n "$(registered DisplayName)" ]] ||
    fail "the uninstaller removed the Start-menu entry or the entry under Apps while Quelvaro ran"
  "$wine" taskkill /im quelvaro.exe </dev/null >>window.log 2>&1
  wait_until 300 window_gone || fail "the window did not close when asked to"
else
  fail "the Start-menu entry opened no window called Quelvaro: $(cat window.log)"
fi

# The uninstaller runs from a copy of itself in the temporary folder, and the
# command that starts it returns at once. That copy stays there: Windows
# deletes it at the next start only for an administrator.
"$wine" "$instdir/Uninstall.exe" /S </dev/null >uninstall.log 2>&1 || fail "the uninstaller failed"
folder_gone() { [[ ! -e "$instdir" ]]; }
wait_until 600 folder_gone || fail "left in the program folder: $(ls "$instdir")"
[[ ! -e "$shortcut" ]] || fail "the Start-menu entry is left"
[[ -z "$(registered DisplayName)" ]] || fail "still listed under Apps"
profile_files >after
comm -13 before after >left
[[ ! -s left ]] || fail "left in the user's folders: $(cat left)"
finish

#!/usr/bin/env bash
# The real program on a private X server, pasting text that another program
# offers in one plain-text form only: xclip offers each form by its own
# target name, Paste is clicked with xdotool, Process and Copy run, and the
# result is read back from the X clipboard.
# Usage: x11_clipboard_forms.sh QUELVARO
set -euo pipefail

program=$1
work=$(mktemp -d)
# shellcheck source=tests/ui/x11_session.sh
source "$(dirname "$0")/../x11_session.sh"
trap cleanup EXIT

offered_as() { xclip -selection clipboard -o -t "$2" 2>/dev/null | cmp -s - "$1"; }
targets_are() { [[ $(xclip -selection clipboard -o -t TARGETS 2>/dev/null | grep -cv '^TARGETS$') -eq 1 ]]; }

# Offers the file on the clipboard under one target name only.
offer_only_as() {  # file, target
  [[ -n "$clip_pid" ]] && { kill "$clip_pid" 2>/dev/null; wait "$clip_pid" 2>/dev/null || true; }
  xclip -selection clipboard -t "$2" -i -verbose <"$1" >"$work/xclip.log" 2>&1 &
  clip_pid=$!
  watching "$clip_pid" xclip retry 1200 offered_as "$1" "$2" || fail "xclip did not offer $2"
  watching "$clip_pid" xclip retry 1200 targets_are || fail "xclip offers more than $2"
}


start_xvfb 1280x1024x24

start_program "$program"

printf '姓名\t部门\r\n' >"$work/heading"
printf '张三\t销售部\r\n李四\t😀\n王五\r' >"$work/rows"
printf '姓名\t部门\n张三\t销售部\n姓名\t部门\n李四\t😀\n姓名\t部门\n王五\n' >"$work/expected"

for target in 'text/plain;charset=utf-8' 'UTF8_STRING' 'text/plain'; do
  offer_only_as "$work/rows" "$target"
  click_paste Button1 120 208 81 41
  offer_only_as "$work/heading" "$target"
  click_paste Button2 440 208 81 41
  click Button3 40 360 57 41
  click Button4 40 440 57 41
  expect_copied "$work/expected" "offered as $target"
done
echo "PASS: text offered only as text/plain;charset=utf-8, UTF8_STRING or text/plain pastes"

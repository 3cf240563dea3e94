#!/usr/bin/env bash
# The real program on a private X server, pasting from selection owners of the
# test's own that misbehave (x11_selection_owner.py): one that announces far
# more bytes than it sends, ones that list UTF8_STRING and then refuse it, and
# ones that answer a paste only after it has given up, before a later paste
# from a slow owner. Each paste's text is read back through Process (with an
# empty heading) and Copy, from the X clipboard.
# Usage: x11_clipboard_owners.sh QUELVARO PEAK_MIB
#   PEAK_MIB bounds the program's peak virtual memory (VmPeak); "none" under
#   the sanitizers, whose shadow memory is reserved up front. There any single
#   allocation over 1 GiB ends the program instead.
set -euo pipefail

program=$1
peak_limit=$2
here=$(dirname "$0")
work=$(mktemp -d)
# shellcheck source=tests/ui/x11_session.sh
source "$here/../x11_session.sh"
owner_pid=
trap 'end_processes "$owner_pid"; cleanup' EXIT

paste_source() { click Button1 120 208 81 41; }
process() { click Button3 40 360 57 41; }
copy_result() { click Button4 40 440 57 41; }

logged() { grep -qxF "$1" "$work/owner.log"; }
# Waits for the owner of the case to log the line.
expect_logged() {  # line, what
  watching "$owner_pid" "the selection owner" retry 3000 logged "$1" ||
    fail "$2: the selection owner never logged: $1"
}

# Starts the owner of the case (x11_selection_owner.py's arguments after its
# log) and waits until it owns the selection. It reads its cue to go on from
# the test's pipe, and ends once it has lost the selection to the program's
# Copy and has nothing more to answer; cleanup ends it otherwise.
start_owner() {  # case, selection, arguments..., first owner's name
  : >"$work/owner.log"
  /usr/bin/python3 "$here/x11_selection_owner.py" "$work/owner.log" "${@:1:$#-1}" \
    <"$work/owner.in" 2>>"$work/owner-errors.log" &
  owner_pid=$!
  expect_logged "${!#} owns the selection" "starting the owner ($1)"
}

# The result of Process with an empty heading: an empty line before each row.
with_empty_heading() { awk '{ print ""; print }' "$1"; }

# The source box emptied (Ctrl+A, Delete) and the selection pasted into it.
paste_primary() {
  xdotool mousemove --window "$window" 160 120 click 2 || fail "cannot middle-click the source box"
}
empty_source_box() {
  xdotool mousemove --window "$window" 160 120 click 1 key ctrl+a Delete ||
    fail "cannot empty the source box"
}

peak_mib() { awk '/^VmPeak:/ { print int($2 / 1024) }' "/proc/$program_pid/status"; }

mkfifo "$work/owner.in"
# Held open both ways, so that each owner's reading end opens at once.
exec 5<>"$work/owner.in"

start_xvfb 1280x1024x24

start_program ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}max_allocation_size_mb=1024" "$program"

# Some 300 KB of rows, Chinese and emoji among them: the pieces of 4093 bytes
# cut characters across pieces.
awk 'BEGIN { for (i = 0; i < 9000; i++) printf "第%d行\t销售部\t😀 %d\n", i, 5000 + i }' >"$work/sheet"
with_empty_heading "$work/sheet" >"$work/sheet.expected"
# What xclip offers before a Copy, and an empty result.
printf 'before Copy\n' >"$work/marker"
: >"$work/empty"
# Latin-1, as STRING carries it, and the same text in UTF-8.
printf 'caf\xe9\tna\xefve\n\xc0 bient\xf4t\n' >"$work/latin1"
iconv -f ISO-8859-1 -t UTF-8 "$work/latin1" | with_empty_heading /dev/stdin >"$work/latin1.expected"
printf '姓名\t部门\n张三\t😀\n' >"$work/cjk"
with_empty_heading "$work/cjk" >"$work/cjk.expected"

# Owners that answer at once, each case: owner's case, selection, file
# offered, further argument, expected result.
cases=(
  "incr-lying CLIPBOARD sheet -"
  "incr-lying PRIMARY sheet -"
  "refuse-utf8 CLIPBOARD latin1 STRING"
  "refuse-utf8 PRIMARY latin1 STRING"
  "refuse-utf8 CLIPBOARD cjk text/plain;charset=utf-8"
)
for case in "${cases[@]}"; do
  read -r owner selection file form <<<"$case"
  what="$owner on $selection ($file)"
  arguments=("$owner" "$selection" "$work/$file")
  [[ $form == - ]] || { arguments+=("$form"); what="$owner on $selection ($file as $form)"; }
  if [[ $selection == PRIMARY ]]; then
    # Copy takes the clipboard from xclip, which tells that Copy has run,
    # whatever the result; it takes the primary selection from the owner
    # only with a result that is not empty.
    empty_source_box
    offer "$work/marker"
    start_owner "${arguments[@]}" owner
    paste_primary
  else
    start_owner "${arguments[@]}" owner
    clip_pid=$owner_pid
    paste_source
  fi
  process
  copy_result
  expect_copied "$work/$file.expected" "$what"
  retry 3000 not_running "$owner_pid" || fail "$what: the owner still holds the selection after Copy"
  wait "$owner_pid" 2>/dev/null || true
  owner_pid=
  if [[ $owner == incr-lying && $peak_limit != none ]]; then
    peak=$(peak_mib)
    ((peak < peak_limit)) || fail "$what: the program's VmPeak reached $peak MiB (bound $peak_limit MiB)"
    echo "$what: VmPeak $peak MiB"
  fi
done

# An owner that answers only after the paste has given up: the box is
# emptied, and the late answer is never taken for a later paste's. In
# late-targets, A answers TARGETS once the program's Copy has taken the
# clipboard, before the next paste; in late-text, A answers UTF8_STRING while
# the next paste waits on B. B is slow, 3 s or 1 s for each answer, one at a
# time, within the 5 s a paste waits.
printf 'A 的旧文本\n' >"$work/text-a"
printf '第一行\t销售部\t8500\n第二行\t😀\t7800\n' >"$work/text-b"
with_empty_heading "$work/text-b" >"$work/text-b.expected"
for owner in late-targets late-text; do
  start_owner "$owner" CLIPBOARD "$work/text-a" "$work/text-b" A
  clip_pid=$owner_pid
  paste_source
  expect_logged "A holds its answer to $([[ $owner == late-targets ]] && echo TARGETS || echo UTF8_STRING)" "$owner"
  # The clicks wait behind the paste, which gives up after 5 s.
  process
  copy_result
  expect_logged "A lost the selection" "$owner"
  watching "$owner_pid" "the selection owner" retry 3000 clipboard_is "$work/empty" ||
    fail "$owner: the box was not emptied by the paste that gave up"
  [[ $owner == late-targets ]] && expect_logged "A answered late" "$owner"
  echo next >&5
  expect_logged "B owns the selection" "$owner"
  paste_source
  process
  copy_result
  expect_copied "$work/text-b.expected" "$owner: the paste after the late answer"
  logged "A answered late" || fail "$owner: A never sent its late answer"
  owner_pid=
done

echo "PASS: a lying size, a refused UTF8_STRING and late answers leave every paste exact"

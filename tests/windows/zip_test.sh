#!/usr/bin/env bash
# The portable zip: exactly the programs and the read-me, at its top, the
# read-me for Notepad (UTF-8 with its mark, CR LF), and the command line, if
# there, running from the unpacked folder with nothing else.
# Usage: zip_test.sh EMULATOR|- ZIP VERSION FILE...
source "$(dirname "$0")/lib.sh"
wine=$1 zip=$2 version=$3
shift 3

cmake -E tar tf "$zip" | sort >listed
printf '%s\n' "$@" | sort >expected
cmp -s listed expected || fail "the zip holds $(echo $(cat listed)), not $(echo $(cat expected))"

mkdir unpacked
(cd unpacked && cmake -E tar xf "$zip") || fail "the zip does not unpack"
readme=unpacked/README.txt
[[ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" == efbbbf ]] ||
  fail "README.txt does not start with the UTF-8 mark"
lines=$(wc -l <"$readme")
[[ $lines -gt 0 && $(grep -c $'\r$' "$readme") -eq $lines ]] ||
  fail "not every line of README.txt ends with CR LF"
grep -q "Quelvaro $version for Windows" "$readme" || fail "README.txt does not name version $version"
for program in unpacked/*.exe; do
  grep -q "^$(basename "$program") " "$readme" || fail "README.txt does not tell of $(basename "$program")"
done

if [[ "$wine" != - && -f unpacked/quelvaro-cli.exe ]]; then
  "$wine" unpacked/quelvaro-cli.exe --version </dev/null 2>err | strip_cr >out
  grep -q "$version" out || fail "the unpacked quelvaro-cli.exe --version says: $(cat out err)"
fi
finish

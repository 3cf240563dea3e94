#!/usr/bin/env bash
# The portable zip: exactly the programs and the read-me, at its top, the
# read-me for Notepad (UTF-8 with its mark, CR LF), and the command line, if
# there, running from the unpacked folder with nothing else.
# The read-me is read whole against its template, filled in with what each
# program's lines must say.
# Usage: zip_test.sh EMULATOR|- ZIP VERSION README_TEMPLATE HOME_PAGE FILE...
source "$(dirname "$0")/lib.sh"
wine=$1 zip=$2 version=$3 template=$4 home_page=$5
shift 5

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
# program | its lines in English | in Chinese
program_lines=(
  'quelvaro.exe|quelvaro.exe      the window: start it with a double click.|quelvaro.exe      窗口程序，双击即可运行。'
  'quelvaro-cli.exe|quelvaro-cli.exe  the same for files and pipelines; `quelvaro-cli.exe --help` in a
                  Command Prompt tells how.|quelvaro-cli.exe  命令行程序，用于文件和管道；在命令提示符中运行
                  quelvaro-cli.exe --help 查看用法。'
)
english= chinese=
for entry in "${program_lines[@]}"; do
  IFS='|' read -r -d '' program line_en line_zh <<<"$entry"
  [[ -f unpacked/$program ]] || continue
  english+="$line_en"$'\n'
  chinese+="${line_zh%$'\n'}"$'\n'
done
bits=64
[[ $zip == *-win32.zip ]] && bits=32
expected=$(<"$template")
expected=${expected//@PROJECT_VERSION@/$version}
expected=${expected//@bits@/$bits}
expected=${expected//@QUELVARO_HOMEPAGE_URL@/$home_page}
expected=${expected//@program_lines_en@/$english}
expected=${expected//@program_lines_zh@/$chinese}
if [[ "$(tr -d '\r' <"$readme")" != "$expected" ]]; then
  diff <(printf '%s\n' "$expected") <(tr -d '\r' <"$readme") >&2
  fail "README.txt is not its whole text"
fi

if [[ "$wine" != - && -f unpacked/quelvaro-cli.exe ]]; then
  "$wine" unpacked/quelvaro-cli.exe --version </dev/null 2>err | strip_cr >out
  grep -q "$version" out || fail "the unpacked quelvaro-cli.exe --version says: $(cat out err)"
fi
finish

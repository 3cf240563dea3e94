#!/usr/bin/env bash
# Times quelvaro-cli on a large spreadsheet export against cat of a file as
# large as its output, and against mawk and sed doing the same job, and the
# same rows in UTF-16 against them in UTF-8; then measures its peak memory on
# a 1 GiB input.
# Usage: bench/cli.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
build=${1:-build/release}
cli=$(realpath "$build/cli/quelvaro-cli")
rows=${ROWS:-1000000}
runs=${RUNS:-5}
for tool in mawk sed iconv /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "needs $tool (see tools/packages-test.txt)" >&2; exit 1; }
done

# Files live in memory (/dev/shm) where it can, so that the disk's write-back
# does not blur the figures; BENCH_DIR chooses another place.
bench_dir=${BENCH_DIR:-/dev/shm}
[[ -d $bench_dir && -w $bench_dir ]] || bench_dir=${TMPDIR:-/tmp}
work=$(mktemp -d "$bench_dir/quelvaro-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export LC_ALL=C
heading=$'姓名\t工号\t部门\t城市\t入职日期\t月薪\t状态'

# Rows of about 60 bytes: mixed CJK and ASCII cells, TAB between, CR LF after.
# The same rows as CSV: commas between, the pay with a thousands separator in
# quotes, and every tenth status a note in quotes that holds a line break.
mawk -v rows="$rows" -v csv="$work/in.csv" 'BEGIN {
  srand(7)
  split("张伟 王芳 李娜 刘洋 陈静 Anna Li Tom Wu 赵磊 黄敏", names, " ")
  split("市场部 财务部 研发部 Sales Support 人事部", depts, " ")
  split("北京 上海 Shenzhen Chengdu 杭州 Wuhan", cities, " ")
  for (i = 1; i <= rows; i++)
    printf "%s\tE%07d\t%s\t%s\t20%02d-%02d-%02d\t%d.%02d\t%s\r\n", names[int(rand() * 10) + 1], i,
      depts[int(rand() * 6) + 1], cities[int(rand() * 6) + 1], int(rand() * 24),
      int(rand() * 12) + 1, int(rand() * 28) + 1, 3000 + int(rand() * 40000), int(rand() * 100),
      rand() < 0.5 ? "在职" : "active"
  srand(7)
  for (i = 1; i <= rows; i++) {
    name = names[int(rand() * 10) + 1]; dept = depts[int(rand() * 6) + 1]
    city = cities[int(rand() * 6) + 1]
    date = sprintf("20%02d-%02d-%02d", int(rand() * 24), int(rand() * 12) + 1, int(rand() * 28) + 1)
    pay = 3000 + int(rand() * 40000); cents = int(rand() * 100)
    status = rand() < 0.5 ? "在职" : "active"
    if (i % 10 == 0) status = "\"休假\n\"\"半天\"\"\""
    printf "%s,E%07d,%s,%s,%s,\"%d,%03d.%02d\",%s\r\n", name, i, dept, city, date,
      int(pay / 1000), pay % 1000, cents, status >csv
  }
}' >"$work/in.tsv"

"$cli" -H "$heading" "$work/in.tsv" >"$work/expected"
csv_heading=${heading//$'\t'/,}
"$cli" -H "$csv_heading" "$work/in.csv" >"$work/expected-plain-csv"
"$cli" --csv -H "$csv_heading" "$work/in.csv" >"$work/expected-csv"
cp "$work/expected" "$work/same-size"
printf 'input: %d rows, %d bytes; output: %d bytes\n' "$rows" "$(stat -c %s "$work/in.tsv")" \
  "$(stat -c %s "$work/expected")"

# The best of $runs wall-clock times of a command, in seconds; each run writes
# a new output file, and the last one is checked against quelvaro-cli's
# ($expected, by default the plain interleave of in.tsv).
best() {  # name, command...
  local name=$1 best= start end t
  local expected=${expected:-$work/expected}
  shift
  for ((i = 0; i < runs; i++)); do
    rm -f "$work/out"
    start=$(date +%s%N)
    "$@" >"$work/out"
    end=$(date +%s%N)
    t=$((end - start))
    [[ -z $best || $t -lt $best ]] && best=$t
  done
  cmp -s "$work/out" "$expected" || { echo "$name wrote another output" >&2; exit 1; }
  echo "$best"
}
seconds() { printf '%d.%03d' $(($1 / 1000000000)) $(($1 / 1000000 % 1000)); }

t_cli=$(best quelvaro-cli "$cli" -H "$heading" "$work/in.tsv")
# The program writes on a second thread while it makes the next output; this
# is what it does with one core only.
t_one=$(best "quelvaro-cli on one core" taskset -c 0 "$cli" -H "$heading" "$work/in.tsv")
t_cat=$(best cat cat "$work/same-size")
t_cat_one=$(best "cat on one core" taskset -c 0 cat "$work/same-size")
# cat copies a file inside the system (copy_file_range); a program that
# changes what it copies reads it in and writes it out, as dd does.
t_dd_one=$(best "dd on one core" taskset -c 0 dd if="$work/same-size" bs=128k status=none)
t_mawk=$(best mawk mawk -v h="$heading" 'BEGIN { ORS = "\r\n" } { sub(/\r$/, ""); print h; print }' \
  "$work/in.tsv")
t_sed=$(best sed sed -e 's/\r$//' -e "s/^/$heading\r\n/" -e 's/$/\r/' "$work/in.tsv")

# Records: the same rows as CSV with quoted cells, read as records (--csv)
# and as plain lines.
t_plain_csv=$(expected=$work/expected-plain-csv best "plain, in.csv" "$cli" -H "$csv_heading" \
  "$work/in.csv")
t_csv=$(expected=$work/expected-csv best "--csv" "$cli" --csv -H "$csv_heading" "$work/in.csv")
# The plain mode writes more on in.csv (a cell of two lines makes two rows
# there), so --tsv on in.tsv, which holds no quotes, writes exactly what the
# plain mode does: the cost of reading records alone.
t_tsv=$(best "--tsv" "$cli" --tsv -H "$heading" "$work/in.tsv")

# UTF-16: the same rows as Excel saves them as "Unicode Text" (UTF-16LE with
# a byte order mark), read into UTF-8 and written back.
{
  printf '\xff\xfe'
  iconv -f UTF-8 -t UTF-16LE "$work/in.tsv"
} >"$work/in-utf16.txt"
{
  printf '\xff\xfe'
  iconv -f UTF-8 -t UTF-16LE "$work/expected"
} >"$work/expected-utf16"
t_utf16=$(expected=$work/expected-utf16 best "UTF-16" "$cli" -H "$heading" "$work/in-utf16.txt")

printf '%-26s %8s s\n' quelvaro-cli "$(seconds "$t_cli")" \
  "quelvaro-cli, UTF-16" "$(seconds "$t_utf16")" \
  "quelvaro-cli, in.csv" "$(seconds "$t_plain_csv")" "quelvaro-cli --csv, in.csv" "$(seconds "$t_csv")" \
  "quelvaro-cli --tsv" "$(seconds "$t_tsv")" \
  "quelvaro-cli on one core" "$(seconds "$t_one")" cat "$(seconds "$t_cat")" \
  "cat on one core" "$(seconds "$t_cat_one")" "dd bs=128k on one core" "$(seconds "$t_dd_one")" \
  mawk "$(seconds "$t_mawk")" sed "$(seconds "$t_sed")"
ratio() { mawk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "quelvaro-cli / cat:  $(ratio "$t_cli" "$t_cat")x   (goal: at most 1.5x)"
echo "on one core:         $(ratio "$t_one" "$t_cat_one")x   (goal: at most 1.2x)"
echo "  against dd:         $(ratio "$t_one" "$t_dd_one")x   (a copy read in and written out)"
echo "--csv / plain:       $(ratio "$t_csv" "$t_plain_csv")x   (goal: at most 1.3x)"
echo "--tsv / plain:       $(ratio "$t_tsv" "$t_cli")x   (the same output; goal: at most 1.3x)"
echo "UTF-16 / UTF-8:      $(ratio "$t_utf16" "$t_cli")x   (the same rows; goal: at most 2x)"
echo "mawk / quelvaro-cli: $(ratio "$t_mawk" "$t_cli")x   (goal: at least 3x)"
echo "sed / quelvaro-cli:  $(ratio "$t_sed" "$t_cli")x   (goal: at least 3x)"

# Peak memory on 1 GiB of the same rows, fed through a pipe.
copies=$((1073741824 / $(stat -c %s "$work/in.tsv") + 1))
peak=$( (for ((i = 0; i < copies; i++)); do cat "$work/in.tsv"; done) |
  /usr/bin/time -f %M "$cli" -H "$heading" 2>&1 >/dev/null)
echo "peak memory on $((copies * $(stat -c %s "$work/in.tsv") / 1048576)) MiB: ${peak} KiB   (goal: under 16384 KiB)"

#!/usr/bin/env bash
# Times quelvaro-cli on a large spreadsheet export, on one core and on two,
# against dd and cat copying a file as large as its output, --csv against
# plain lines on the same rows, the same rows in UTF-16 against them in UTF-8,
# and mawk and sed doing the same job; then measures its peak memory on a
# 1 GiB input.
# Usage: [RUNS=15] bench/cli.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
build=${1:-build/release}
cli=$(realpath "$build/cli/quelvaro-cli")
rows=${ROWS:-1000000}
runs=${RUNS:-15}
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
# UTF-16: the same rows as Excel saves them as "Unicode Text" (UTF-16LE with
# a byte order mark), interleaved as UTF-16.
{
  printf '\xff\xfe'
  iconv -f UTF-8 -t UTF-16LE "$work/in.tsv"
} >"$work/in-utf16.txt"
{
  printf '\xff\xfe'
  iconv -f UTF-8 -t UTF-16LE "$work/expected"
} >"$work/expected-utf16"
printf 'input: %d rows, %d bytes; output: %d bytes\n' "$rows" "$(stat -c %s "$work/in.tsv")" \
  "$(stat -c %s "$work/expected")"

# Every command writes what quelvaro-cli writes ($expected, by default the
# plain interleave of in.tsv); this run also warms the caches.
check() {  # name, command...
  local name=$1
  shift
  "$@" >"$work/out"
  cmp -s "$work/out" "${expected:-$work/expected}" || { echo "$name wrote another output" >&2; exit 1; }
}

# The machine may be shared, so each figure is a ratio of two commands run
# in turn, $runs times each (A B, then B A, ...), and the median of the
# ratios of the pairs: a change in the machine's load between two pairs moves
# no figure. Each run writes a new output file. Times are in microseconds:
# the wall clock, and the processor time (user and system) the command took,
# which is what a run would take alone on one core, however busy the others
# keep it.
stamp() {  # sets wall and cpu: the clock, and the processor time of the shell's finished children
  times >"$work/times"
  local self user system
  { read -r self && read -r user system; } <"$work/times"
  wall=${EPOCHREALTIME/./}
  microseconds user "$user"
  microseconds system "$system"
  cpu=$((user + system))
}
microseconds() {  # variable, time as times prints it (1m2.345s)
  local minutes=${2%%m*} seconds=${2#*m}
  seconds=${seconds%s}
  printf -v "$1" %d $(((10#$minutes * 60 + 10#${seconds%.*}) * 1000000 + 10#${seconds#*.} * 1000))
}
run() {  # command...: sets run_wall and run_cpu
  rm -f "$work/out"
  stamp
  local wall0=$wall cpu0=$cpu
  "$@" >"$work/out"
  stamp
  run_wall=$((wall - wall0))
  run_cpu=$((cpu - cpu0))
}
# pair NAME A... -- B...: appends "A's wall A's cpu B's wall B's cpu" for
# each pair to $work/NAME; A goes first in every other pair.
pair() {
  local name=$1 a=() i a_wall a_cpu b_wall b_cpu
  shift
  while [[ $1 != -- ]]; do a+=("$1"); shift; done
  shift
  : >"$work/$name"
  for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then
      run "${a[@]}" && a_wall=$run_wall a_cpu=$run_cpu
      run "$@" && b_wall=$run_wall b_cpu=$run_cpu
    else
      run "$@" && b_wall=$run_wall b_cpu=$run_cpu
      run "${a[@]}" && a_wall=$run_wall a_cpu=$run_cpu
    fi
    echo "$a_wall $a_cpu $b_wall $b_cpu" >>"$work/$name"
  done
}
# median NAME wall|cpu: the median of A / B over the pairs of NAME.
median() {
  local field=1
  [[ $2 == cpu ]] && field=2
  mawk -v f="$field" '{ print $f / $(f + 2) }' "$work/$1" | sort -g |
    mawk '{ r[NR] = $1 } END { printf "%.2f", NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2 }'
}
# seconds NAME a|b: the least wall time of A or B over the pairs of NAME.
seconds() {
  local field=1
  [[ $2 == b ]] && field=3
  mawk -v f="$field" 'NR == 1 || $f < least { least = $f } END { printf "%.3f", least / 1e6 }' \
    "$work/$1"
}

one=(taskset -c 0)
cli_tsv=("$cli" -H "$heading" "$work/in.tsv")
cli_csv=("$cli" --csv -H "$csv_heading" "$work/in.csv")
plain_csv=("$cli" -H "$csv_heading" "$work/in.csv")
cli_utf16=("$cli" -H "$heading" "$work/in-utf16.txt")
# cat copies a file inside the system (copy_file_range); a program that
# changes what it copies reads it in and writes it out, as dd does.
dd=(dd if="$work/same-size" bs=128k status=none)
cat=(cat "$work/same-size")
mawk=(mawk -v h="$heading" 'BEGIN { ORS = "\r\n" } { sub(/\r$/, ""); print h; print }' "$work/in.tsv")
sed=(sed -e 's/\r$//' -e "s/^/$heading\r\n/" -e 's/$/\r/' "$work/in.tsv")

check quelvaro-cli "${cli_tsv[@]}"
check dd "${dd[@]}"
check cat "${cat[@]}"
check mawk "${mawk[@]}"
check sed "${sed[@]}"
expected=$work/expected-plain-csv check "plain, in.csv" "${plain_csv[@]}"
expected=$work/expected-csv check --csv "${cli_csv[@]}"
check --tsv "$cli" --tsv -H "$heading" "$work/in.tsv"
expected=$work/expected-utf16 check UTF-16 "${cli_utf16[@]}"

pair one-dd "${one[@]}" "${cli_tsv[@]}" -- "${one[@]}" "${dd[@]}"
pair one-cat "${one[@]}" "${cli_tsv[@]}" -- "${one[@]}" "${cat[@]}"
# On two cores the program writes on a second thread while it makes the next
# output; processor time then adds the two up, so only the wall clock counts.
pair two-dd "${cli_tsv[@]}" -- "${dd[@]}"
pair two-cat "${cli_tsv[@]}" -- "${cat[@]}"
# Records: the same rows as CSV with quoted cells, read as records (--csv)
# and as plain lines. --tsv on in.tsv, which holds no quotes, writes exactly
# what the plain mode does: the cost of reading records alone.
pair csv "${one[@]}" "${cli_csv[@]}" -- "${one[@]}" "${plain_csv[@]}"
pair tsv "${one[@]}" "$cli" --tsv -H "$heading" "$work/in.tsv" -- "${one[@]}" "${cli_tsv[@]}"
pair utf16 "${cli_utf16[@]}" -- "${cli_tsv[@]}"
pair mawk "${mawk[@]}" -- "${cli_tsv[@]}"
pair sed "${sed[@]}" -- "${cli_tsv[@]}"

echo "the median of $runs pairs, each run in turn with the command it is measured against;"
echo "processor time (user and system) is what a run takes alone on one core, however busy"
echo "the machine; on two cores only the wall time counts"
printf '%-38s %9s %6s   %s\n' "" processor wall goal
figure() {  # label, pair name, goal, and cpu where processor time counts
  local cpu=-
  [[ ${4:-} == cpu ]] && cpu="$(median "$2" cpu)x"
  printf '%-38s %9s %5sx   %s\n' "$1" "$cpu" "$(median "$2" wall)" "$3"
}
figure "one core: quelvaro-cli / dd bs=128k" one-dd "at most 1.25x (processor)" cpu
figure "one core: quelvaro-cli / cat" one-cat "" cpu
figure "two cores: quelvaro-cli / dd bs=128k" two-dd ""
figure "two cores: quelvaro-cli / cat" two-cat "at most 1.5x"
figure "one core: --csv / plain, same rows" csv "at most 1.2x (processor)" cpu
figure "one core: --tsv / plain, same output" tsv "at most 1.3x (processor)" cpu
figure "UTF-16 / UTF-8, same rows" utf16 "at most 2x"
figure "mawk / quelvaro-cli" mawk "at least 3x"
figure "sed / quelvaro-cli" sed "at least 3x"
printf 'least wall times: quelvaro-cli %s s, on one core %s s; dd on one core %s s; --csv on one core %s s\n' \
  "$(seconds two-dd a)" "$(seconds one-dd a)" "$(seconds one-dd b)" "$(seconds csv a)"

# Peak memory on 1 GiB of the same rows, fed through a pipe.
copies=$((1073741824 / $(stat -c %s "$work/in.tsv") + 1))
peak=$( (for ((i = 0; i < copies; i++)); do cat "$work/in.tsv"; done) |
  /usr/bin/time -f %M "$cli" -H "$heading" 2>&1 >/dev/null)
echo "peak memory on $((copies * $(stat -c %s "$work/in.tsv") / 1048576)) MiB: ${peak} KiB   (goal: under 16384 KiB)"

# Memory stays flat however large the input and however long its lines: for
# inputs of several shapes, a large one takes no more peak memory than a
# tenth of it, within a margin given as the third argument (KiB). A heading
# that grows with the input may add the percentage of its length given as the
# fourth.
source "$(dirname "$0")/lib.sh"
only_linux_from_here "peak memory (what /usr/bin/time sees under Wine is Wine's own)"
margin=$3
heading_percent=$4

# peak NAME ARGS... < input: the program's peak resident memory in KiB.
peak() {
  local name=$1
  shift
  /usr/bin/time -f %M -o peak "$cli" "$@" >/dev/null 2>err || fail "$name: $(head -c 300 err)"
  cat peak
}

# least_peak NAME MAKE SIZE ARGS...: the least peak of three runs on the
# input that `MAKE SIZE` writes. With both processors busy, a run now and then
# peaks higher by half a long line again (seen once in several runs, never on
# one processor or a quiet machine); the least of three is the program's own.
least_peak() {
  local name=$1 make=$2 size=$3 least= at try
  shift 3
  for try in 1 2 3; do
    at=$("$make" "$size" | peak "$name" "$@")
    ((${least:-$at} < at)) || least=$at
  done
  echo "$least"
}

row=$'张伟\tE0000001\t市场部\tShenzhen\t2020-01-01\t12345.67\r'
rows() { yes "$row" | head -c "$1"; }
one_line() { head -c "$1" /dev/zero | tr '\0' x; }
with_heading_line() {
  echo 'Name,Pay'
  yes 'ann,1' | head -c "$1"
}
empty_rows() { head -c "$1" /dev/zero | tr '\0' '\n'; }
quoted_cell() {
  printf 'Name,Note\r\nann,"'
  yes '多行 "" text' | head -c "$1"
  printf '"\r\nbob,1\r\n'
}
head -c 65536 /dev/zero | tr '\0' h >heading
# The same rows, and one long line, in UTF-16 as Excel saves Unicode Text.
utf16_rows() {
  printf '\xff\xfe'
  yes "$row" | head -n $(($1 / 64)) | iconv -f UTF-8 -t UTF-16LE
}
utf16_line() {
  printf '\xff\xfe'
  head -c "$1" /dev/zero | tr '\0' x | iconv -f UTF-8 -t UTF-16LE
}

# shape | command making the input of a size | small size | large size | arguments
shapes=(
  "rows|rows|30000000|300000000|-H 姓名"
  "one long line|one_line|10000000|100000000|-H 姓名"
  "-n 1 --every 3 --gap|with_heading_line|30000000|300000000|-n 1 --every 3 --gap"
  "a 64 KiB heading over empty rows|empty_rows|400|4000|-f heading"
  "--csv, one quoted cell of many lines|quoted_cell|10000000|100000000|--csv -n 1"
  "UTF-16 rows|utf16_rows|30000000|300000000|-H 姓名"
  "UTF-16, one long line|utf16_line|5000000|50000000|-H 姓名"
)
for shape in "${shapes[@]}"; do
  IFS='|' read -r name make small large arguments <<<"$shape"
  read -ra arguments <<<"$arguments"
  at_small=$("$make" "$small" | peak "$name" "${arguments[@]}")
  at_large=$(least_peak "$name" "$make" "$large" "${arguments[@]}")
  echo "$name: peak $at_small KiB for $small bytes, $at_large KiB for $large"
  ((at_large <= at_small + margin)) || fail "$name: peak memory grew from $at_small to $at_large KiB"
done

# A heading taken from an input's long first line is held once: peak memory
# grows by about the line's length (a string's growth adds up to half again),
# not by several times it.
long_first_line() {
  one_line "$1"
  printf '\na\nb\nc\n'
}
small=10000000
large=100000000
for records in "" --csv; do
  name="-n 1 $records over a long first line"
  at_small=$(long_first_line "$small" | peak "$name" -n 1 $records)
  at_large=$(least_peak "$name" long_first_line "$large" -n 1 $records)
  echo "$name: peak $at_small KiB for $small bytes, $at_large KiB for $large"
  ((at_large - at_small <= heading_percent * (large - small) / 100 / 1024 + margin)) ||
    fail "$name: peak memory grew from $at_small to $at_large KiB"
done

finish

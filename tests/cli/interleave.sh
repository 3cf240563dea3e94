# The heading before every row, byte for byte, through the real program:
# every kind of break, blanks kept, several-line headings, breaks cut apart
# by the reads of a pipe.
source "$(dirname "$0")/lib.sh"

# source | heading | result
cases=(
  'a\r\nb\r\n|H|H\r\na\r\nH\r\nb\r\n'
  'a\r\nb|H|H\r\na\r\nH\r\nb\r\n'
  '|H|'
  '\r\n|H|H\r\n\r\n'
  'a\r\n\r\nb|H|H\r\na\r\nH\r\n\r\nH\r\nb\r\n'
  'a\r\n\r\n|H|H\r\na\r\nH\r\n\r\n'
  'a\nb|H|H\r\na\r\nH\r\nb\r\n'
  'a\rb\n\r|H|H\r\na\r\nH\r\nb\r\nH\r\n\r\n'
  'a\n\rb|H|H\r\na\r\nH\r\n\r\nH\r\nb\r\n'
  'a\r\r\nb|H|H\r\na\r\nH\r\n\r\nH\r\nb\r\n'
  'a\r\nb||\r\na\r\n\r\nb\r\n'
  'a|h1\r\nh2|h1\r\nh2\r\na\r\n'
  'a|H\r\n|H\r\n\r\na\r\n'
  ' a\t\r\n  \r\n|H|H\r\n a\t\r\nH\r\n  \r\n'
  '张三\t8000\r\n李四\t9000|姓名\t工资|姓名\t工资\r\n张三\t8000\r\n姓名\t工资\r\n李四\t9000\r\n'
)
for case in "${cases[@]}"; do
  IFS='|' read -r source heading result <<<"$case"
  bytes "$source" >input
  printf -v heading '%b' "$heading"  # keeps a break at its end, as $(...) would not
  run -H "$heading" input
  expect_status "file '$source' under '$heading'" 0
  expect_out "file '$source' under '$heading'" "$result"
  stdin=input run -H "$heading"
  expect_out "standard input '$source' under '$heading'" "$result"
  stdin=input run -H "$heading" -
  expect_out "'-' '$source' under '$heading'" "$result"
done

# A pipe hands the program its input in the pieces it was written in: a CR
# LF, a byte order mark and a CJK character cut in two stay whole.
# pieces (split by ,) | result
split_cases=(
  'a\r,\nb|H\r\na\r\nH\r\nb\r\n'
  'a\r,,\r\n|H\r\na\r\nH\r\n\r\n'
  '\xef\xbb,\xbfa\r\n|\xef\xbb\xbfH\r\na\r\n'
  '\xef,\xbb,\xbf,a|\xef\xbb\xbfH\r\na\r\n'
  '\xef\xbb,x\n|H\r\n\xef\xbbx\r\n'
  '\xe5\xbc,\xa0\xe4\xb8\x89|H\r\n张三\r\n'
)
for case in "${split_cases[@]}"; do
  IFS='|' read -r pieces result <<<"$case"
  IFS=',' read -ra parts <<<"$pieces"
  run_in_pieces parts -H H
  expect_status "pieces $pieces" 0
  expect_out "pieces $pieces" "$result"
done

# The same for an input's own first lines as its heading (-n): a break cut
# in two at their end stays one, and the rows start after it.
# pieces (split by ,) | header lines | result
header_split_cases=(
  'h\r,\na\r\n|1|h\r\na\r\n'
  'h1\r,\nh2\r,\na|2|h1\r\nh2\r\na\r\n'
  'h\r,,\r\na|1|h\r\n\r\nh\r\na\r\n'
  'h,1\r\n,a|1|h1\r\na\r\n'
  '\xef\xbb,\xbfh\r,\na|1|\xef\xbb\xbfh\r\na\r\n'
  '\n,\r\na\r,b|2|\r\n\r\na\r\n\r\n\r\nb\r\n'
)
for case in "${header_split_cases[@]}"; do
  IFS='|' read -r pieces lines result <<<"$case"
  IFS=',' read -ra parts <<<"$pieces"
  run_in_pieces parts -n "$lines"
  expect_status "-n $lines over pieces $pieces" 0
  expect_out "-n $lines over pieces $pieces" "$result"
done

# A heading of several MiB, from a file or from each input's first line, is
# put in its place by the writer; the output is the same as for any heading.
head -c 3000000 /dev/zero | tr '\0' h >big-heading
head -c 2500000 /dev/zero | tr '\0' g >big-heading-2
{
  cat big-heading
  bytes '\r\na\r\nb\r\nc'
} >first
{
  bytes '\xef\xbb\xbf'
  cat big-heading-2
  bytes '\nd\n'
} >second
bytes 'x\r\ny\r\nz\r\n' >rows
# arguments (split by ,) | the output, with H and G for the two headings
big_cases=(
  '-f,big-heading,--every,2,--gap,rows|H\r\nx\r\ny\r\n\r\nH\r\nz\r\n'
  '-n,1,first,second|H\r\na\r\nH\r\nb\r\nH\r\nc\r\nG\r\nd\r\n'
  '--csv,-n,1,first,second|H\r\na\r\nH\r\nb\r\nH\r\nc\r\nG\r\nd\r\n'
  '-n,1,--lf,--gap,second,first|\xef\xbb\xbfG\nd\n\nH\na\n\nH\nb\n\nH\nc\n'
)
# On one processor as well, where the writer has no thread of its own.
runs=(two)
not_on_windows "the runs on one processor (taskset)" >/dev/null && runs+=(one)
for case in "${big_cases[@]}"; do
  IFS='|' read -r arguments result <<<"$case"
  IFS=',' read -ra arguments <<<"$arguments"
  rest=$result
  while [[ $rest =~ ^([^HG]*)([HG])(.*)$ ]]; do
    bytes "${BASH_REMATCH[1]}"
    if [[ ${BASH_REMATCH[2]} == H ]]; then cat big-heading; else cat big-heading-2; fi
    rest=${BASH_REMATCH[3]}
  done >expected
  bytes "$rest" >>expected
  for processors in "${runs[@]}"; do
    on_one_processor=()
    [[ $processors == one ]] && on_one_processor=("${one_processor[@]}")
    run "${arguments[@]}"
    on_one_processor=()
    expect_status "${arguments[*]}, $processors processors" 0
    cmp -s expected out ||
      fail "${arguments[*]}, $processors processors: wrote another output ($(wc -c <out) bytes)"
  done
done

finish

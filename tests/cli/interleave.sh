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
  mkfifo pipe
  (for part in "${parts[@]}"; do
    bytes "$part"
    sleep 0.1
  done >pipe) &
  stdin=pipe run -H H
  wait
  rm pipe
  expect_out "pieces $pieces" "$result"
done

finish

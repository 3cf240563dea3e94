# Memory stays flat however large the input and however long its lines: a
# few hundred MiB of rows, and one line of a hundred MiB, take no more peak
# memory than an input of 20 MB, within a margin given as the third argument (KiB).
source "$(dirname "$0")/lib.sh"
margin=$3

# peak NAME ARGS... < input: the program's peak resident memory in KiB.
peak() {
  local name=$1
  shift
  /usr/bin/time -f %M -o peak "$cli" "$@" >/dev/null 2>err || fail "$name: $(head -c 300 err)"
  cat peak
}

row=$'张伟\tE0000001\t市场部\tShenzhen\t2020-01-01\t12345.67\r'
small=$(yes "$row" | head -c 20000000 | peak small -H '姓名	工号')
rows=$(yes "$row" | head -c 300000000 | peak rows -H '姓名	工号')
line=$( (head -c 100000000 /dev/zero | tr '\0' x) | peak "one line" -H '姓名	工号')
headed=$( (echo 'Name,Pay' && yes 'ann,1' | head -c 300000000) | peak "-n 1" -n 1 --every 3 --gap)
echo "peak KiB: 20 MB $small, 300 MB of rows $rows, a 100 MB line $line, -n 1 $headed"
for big in rows line headed; do
  ((${!big} <= small + margin)) || fail "$big: peak ${!big} KiB against $small KiB for 20 MB"
done

finish

#!/usr/bin/env bash
# A 32-bit x86 build may run on processors without SSE2, SSSE3 or AVX2, so in the text
# library only the kernels chosen when the program runs may use vector
# registers, and they must be there.
# Usage: vector_code_only_in_kernels.sh OBJDUMP LIBRARY
set -euo pipefail
objdump=$1
library=$2

# Every function of the library that touches an xmm or ymm register.
vector_functions=$("$objdump" -d --no-show-raw-insn "$library" |
  awk '/^[0-9a-f]+ <.*>:$/ { name = $2 } /%[xy]mm[0-9]/ { print name }' | sort -u)

failures=0
kernels=(
  FindBreakOrNulSse2EPKc FindBreakOrNulSse2EPKDs TallyAvx2
  InterleaveLinesSse2EPKc InterleaveLinesSse2EPKDs InterleaveLinesAvx2EPKc
  FindBreakQuoteOrNulSse2EPKc FindBreakQuoteOrNulSse2EPKDs
  FindRecordEndSse2IcEE FindRecordEndSse2IDsEE SkipUtf8Ssse3 SkipUtf8Avx2
  DecodeUtf16Ssse3
)
for kernel in "${kernels[@]}"; do
  if ! grep -q "$kernel" <<<"$vector_functions"; then
    echo "FAIL: no vector code in the kernel $kernel" >&2
    failures=$((failures + 1))
  fi
done
outside=$(grep -v -E 'Sse2|Ssse3|Avx2' <<<"$vector_functions" || true)
if [[ -n "$outside" ]]; then
  echo "FAIL: vector registers used outside the kernels, in:" >&2
  echo "$outside" >&2
  failures=$((failures + 1))
fi
echo "functions with vector code: $(wc -l <<<"$vector_functions")"
exit $((failures > 0))

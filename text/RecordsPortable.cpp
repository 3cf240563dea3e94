// The record scans on processors without kernels of their own: a code unit at
// a time.
#include "RecordsKernels.h"

namespace quelvaro {

const char* FindBreakQuoteOrNul(const char* first, const char* last) {
  return kernels::FindBreakQuoteOrNulScalar(first, last);
}

const char16_t* FindBreakQuoteOrNul(const char16_t* first, const char16_t* last) {
  return kernels::FindBreakQuoteOrNulScalar(first, last);
}

namespace kernels {

const char* FindRecordEnd(RecordScanner<char>& scanner, const char* p, const char* end) {
  SearchBy<char, FindBreakQuoteOrNulScalar<char>> search;
  return scanner.FindEndWith(search, p, end);
}

const char16_t* FindRecordEnd(RecordScanner<char16_t>& scanner, const char16_t* p,
                              const char16_t* end) {
  SearchBy<char16_t, FindBreakQuoteOrNulScalar<char16_t>> search;
  return scanner.FindEndWith(search, p, end);
}

}  // namespace kernels

}  // namespace quelvaro

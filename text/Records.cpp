#include "Records.h"

#include "RecordsKernels.h"

// FindBreakQuoteOrNul and the record scan's searches live with the processor's
// kernels (RecordsX86.cpp or RecordsPortable.cpp).

namespace quelvaro {

template <class CharT>
const CharT* RecordScanner<CharT>::FindEnd(const CharT* p, const CharT* end) {
  return kernels::FindRecordEnd(*this, p, end);
}

template <class CharT>
SplitRecordsResult<CharT> SplitRecords(TextView<CharT> text, CharT delimiter,
                                       ByteCharacters characters) {
  SplitRecordsResult<CharT> result;
  RecordScanner<CharT> scanner(delimiter, characters);
  const CharT* p = text.data();
  const CharT* const end = p + text.size();
  while (p != end && *p != kNul<CharT>) {
    const CharT* const start = p;
    p = scanner.FindEnd(p, end);
    result.records.emplace_back(start, p);
    if (p == end || *p == kNul<CharT>) break;
    if (*p == kCR<CharT> && p + 1 != end && p[1] == kLF<CharT>) ++p;
    ++p;
    scanner.EndRecord();
  }
  if (p == end && scanner.InQuotes()) result.unclosedAt = scanner.RecordLine();
  return result;
}

template class RecordScanner<char>;
template class RecordScanner<char16_t>;
template SplitRecordsResult<char> SplitRecords(TextView<char>, char, ByteCharacters);
template SplitRecordsResult<char16_t> SplitRecords(TextView<char16_t>, char16_t, ByteCharacters);

}  // namespace quelvaro

/*
 * Cuts delimited text into records and trims what surrounds them. SplitRecords drives one
 * RecordScanner in a fixed cycle: find an end, copy the record, step over its break, then call
 * EndRecord to reset the quote state. Trimming needs no scanner, since it looks only for the
 * outermost content.
 */
#include "Records.h"

#include <algorithm>
#include <iterator>

#include "RecordsKernels.h"

// FindBreakQuoteOrNul and the record scan's searches live with the processor's
// kernels (RecordsX86.cpp or RecordsPortable.cpp).

namespace quelvaro {

template <class CharT>
const CharT* RecordScanner<CharT>::FindEnd(const CharT* p, const CharT* end) {
  return kernels::FindRecordEnd(*this, p, end);
}

template <class CharT>
TextView<CharT> TrimRecordText(TextView<CharT> text, CharT delimiter) {
  // The delimiter is tested first because a TAB is also a blank: otherwise empty cells at the
  // edges would be trimmed away.
  const auto content = [delimiter](CharT c) { return c == delimiter || !IsBlank(c); };
  const auto isBreak = [](CharT c) { return c == kCR<CharT> || c == kLF<CharT>; };
  const auto first = std::find_if(text.begin(), text.end(), content);
  if (first == text.end()) return {};
  const auto last = std::find_if(text.rbegin(), text.rend(), content).base();
  // Out to the edges of the lines they stand on.
  const auto from = std::find_if(std::make_reverse_iterator(first), text.rend(), isBreak).base();
  const auto to = std::find_if(last, text.end(), isBreak);
  // With TAB as delimiter, CR LF space TAB a space CR LF has content at offsets 3 and 4; widened
  // to its line, that is 4 units from offset 2.
  return text.substr(static_cast<std::size_t>(from - text.begin()),
                     static_cast<std::size_t>(to - from));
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
    // Stored before the end test, so a last record without a break is kept.
    result.records.emplace_back(start, p);
    if (p == end || *p == kNul<CharT>) break;
    // CR LF is passed as one break; its LF would otherwise yield an empty record.
    if (*p == kCR<CharT> && p + 1 != end && p[1] == kLF<CharT>) ++p;
    ++p;
    scanner.EndRecord();
  }
  // A NUL inside quotes leaves unclosedAt unset, as p then stops short of end.
  if (p == end && scanner.InQuotes()) result.unclosedAt = scanner.RecordLine();
  return result;
}

template TextView<char> TrimRecordText(TextView<char>, char);
template TextView<char16_t> TrimRecordText(TextView<char16_t>, char16_t);
template class RecordScanner<char>;
template class RecordScanner<char16_t>;
template SplitRecordsResult<char> SplitRecords(TextView<char>, char, ByteCharacters);
template SplitRecordsResult<char16_t> SplitRecords(TextView<char16_t>, char16_t, ByteCharacters);

}  // namespace quelvaro

#include "Records.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quelvaro {

namespace {

template <class CharT>
bool IsBreakQuoteOrNul(CharT c) {
  return c == kCR<CharT> || c == kLF<CharT> || c == kNul<CharT> || c == kQuote<CharT>;
}

template <class CharT>
bool IsBreakOrNulUnit(CharT c) {
  return c == kCR<CharT> || c == kLF<CharT> || c == kNul<CharT>;
}

}  // namespace

// Most cells hold no quote, so the scan runs a register at a time between the
// few units that matter.
inline __attribute__((always_inline)) const char* FindBreakQuoteOrNulInline(const char* first,
                                                                            const char* last) {
#if defined(__x86_64__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i nul = _mm_setzero_si128();
  for (; last - first >= 16; first += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)),
                     _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, nul)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return first + __builtin_ctz(mask);
  }
#endif
  return std::find_if(first, last, IsBreakQuoteOrNul<char>);
}

inline __attribute__((always_inline)) const char16_t* FindBreakQuoteOrNulInline(
    const char16_t* first, const char16_t* last) {
#if defined(__x86_64__)
  const __m128i cr = _mm_set1_epi16('\r');
  const __m128i lf = _mm_set1_epi16('\n');
  const __m128i quote = _mm_set1_epi16('"');
  const __m128i nul = _mm_setzero_si128();
  for (; last - first >= 8; first += 8) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(block, cr), _mm_cmpeq_epi16(block, lf)),
                     _mm_or_si128(_mm_cmpeq_epi16(block, quote), _mm_cmpeq_epi16(block, nul)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return first + __builtin_ctz(mask) / 2;
  }
#endif
  return std::find_if(first, last, IsBreakQuoteOrNul<char16_t>);
}

const char* FindBreakQuoteOrNul(const char* first, const char* last) {
  return FindBreakQuoteOrNulInline(first, last);
}

const char16_t* FindBreakQuoteOrNul(const char16_t* first, const char16_t* last) {
  return FindBreakQuoteOrNulInline(first, last);
}

template <class CharT>
const CharT* RecordScanner<CharT>::FindEnd(const CharT* p, const CharT* end) {
  while (p != end) {
    const CharT* const hit =
        state_ == State::kQuoteInQuoted ? p : FindBreakQuoteOrNulInline(p, end);
    switch (state_) {
      case State::kFieldStart:
      case State::kUnquoted:
        if (hit == end) {
          state_ = end[-1] == delimiter_ ? State::kFieldStart : State::kUnquoted;
          return end;
        }
        if (*hit != kQuote<CharT>) return hit;
        // A quote opens a quoted field only where a field starts.
        state_ = (hit == p ? state_ == State::kFieldStart : hit[-1] == delimiter_)
                     ? State::kQuoted
                     : State::kUnquoted;
        crInQuotes_ = false;
        break;
      case State::kQuoted:
        if (hit != p) crInQuotes_ = false;
        if (hit == end) return end;
        if (*hit == kNul<CharT>) return hit;
        if (*hit == kCR<CharT> || (*hit == kLF<CharT> && !crInQuotes_)) ++line_;
        crInQuotes_ = *hit == kCR<CharT>;
        if (*hit == kQuote<CharT>) state_ = State::kQuoteInQuoted;
        break;
      case State::kQuoteInQuoted:
        if (*hit == kQuote<CharT>) {
          state_ = State::kQuoted;  // "" inside quotes
        } else if (*hit == delimiter_) {
          state_ = State::kFieldStart;
        } else if (IsBreakOrNulUnit(*hit)) {
          return hit;
        } else {
          state_ = State::kUnquoted;  // text after the closing quote, still this field's
        }
        break;
    }
    p = hit + 1;
  }
  return end;
}

template <class CharT>
SplitRecordsResult<CharT> SplitRecords(TextView<CharT> text, CharT delimiter) {
  SplitRecordsResult<CharT> result;
  RecordScanner<CharT> scanner(delimiter);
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
template SplitRecordsResult<char> SplitRecords(TextView<char>, char);
template SplitRecordsResult<char16_t> SplitRecords(TextView<char16_t>, char16_t);

}  // namespace quelvaro

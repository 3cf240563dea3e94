// What the processor-specific record scans (RecordsX86.cpp, or
// RecordsPortable.cpp on other processors) share with Records.cpp: the scan
// of a record around a search, the scalar search, and the kernel FindEnd runs.
#pragma once

#include <algorithm>

#include "Records.h"

namespace quelvaro::kernels {

template <class CharT>
bool IsBreakQuoteOrNul(CharT c) {
  return c == kCR<CharT> || c == kLF<CharT> || c == kNul<CharT> || c == kQuote<CharT>;
}

template <class CharT>
const CharT* FindBreakQuoteOrNulScalar(const CharT* first, const CharT* last) {
  return std::find_if(first, last, IsBreakQuoteOrNul<CharT>);
}

// RecordScanner::FindEnd, with the fastest search the processor can run.
const char* FindRecordEnd(RecordScanner<char>& scanner, const char* p, const char* end);
const char16_t* FindRecordEnd(RecordScanner<char16_t>& scanner, const char16_t* p,
                              const char16_t* end);

}  // namespace quelvaro::kernels

namespace quelvaro {

template <class CharT>
template <const CharT* (*Find)(const CharT* first, const CharT* last)>
inline __attribute__((always_inline)) const CharT* RecordScanner<CharT>::FindEndWith(
    const CharT* p, const CharT* end) {
  while (p != end) {
    const CharT* const hit = state_ == State::kQuoteInQuoted ? p : Find(p, end);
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
        } else if (*hit == kCR<CharT> || *hit == kLF<CharT> || *hit == kNul<CharT>) {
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

}  // namespace quelvaro

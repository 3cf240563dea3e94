// What the processor-specific record scans (RecordsX86.cpp, or
// RecordsPortable.cpp on other processors) share with Records.cpp: the scan
// of a record around a search, the scalar search, and the kernel FindEnd runs.
#pragma once

#include <algorithm>
#include <type_traits>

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

// A search for the next CR, LF, NUL or quote for RecordScanner::FindEndWith,
// made of a function.
template <class CharT, const CharT* (*Find)(const CharT* first, const CharT* last)>
struct SearchBy {
  const CharT* Next(const CharT* p, const CharT* end) const { return Find(p, end); }
};

// RecordScanner::FindEnd, with the fastest search the processor can run.
const char* FindRecordEnd(RecordScanner<char>& scanner, const char* p, const char* end);
const char16_t* FindRecordEnd(RecordScanner<char16_t>& scanner, const char16_t* p,
                              const char16_t* end);

}  // namespace quelvaro::kernels

namespace quelvaro {

template <class CharT>
bool RecordScanner<CharT>::CanBeginPair(CharT c) const {
  const auto byte = static_cast<unsigned>(static_cast<std::make_unsigned_t<CharT>>(c));
  if (characters_ == ByteCharacters::kShiftJis)
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
  return byte >= 0x81 && byte <= 0xFE;
}

// After a byte that cannot begin a character of two, a character begins; from
// there such bytes pair up. So a unit is a second byte when an odd number of
// units that can begin a pair run up to it.
template <class CharT>
bool RecordScanner<CharT>::IsDelimiterAt(const CharT* at, const CharT* first) const {
  if (*at != delimiter_) return false;
  if (characters_ == ByteCharacters::kSingle) return true;
  const CharT* const known = first + (startsInsideCharacter_ ? 1 : 0);
  if (at < known) return false;  // the second byte of a character begun before
  std::size_t run = 0;
  for (const CharT* b = at; b != known && CanBeginPair(b[-1]); --b) ++run;
  return run % 2 == 0;
}

template <class CharT>
const CharT* RecordScanner<CharT>::PieceEnd(const CharT* first, const CharT* end) {
  if (characters_ == ByteCharacters::kSingle || first == end) return end;
  const CharT* const known = first + (startsInsideCharacter_ ? 1 : 0);
  std::size_t run = 0;
  for (const CharT* b = end; b > known && CanBeginPair(b[-1]); --b) ++run;
  startsInsideCharacter_ = run % 2 == 1;
  return end;
}

template <class CharT>
template <class Finder>
inline __attribute__((always_inline)) const CharT* RecordScanner<CharT>::FindEndWith(
    Finder& find, const CharT* p, const CharT* end) {
  const CharT* const first = p;
  while (p != end) {
    const CharT* const hit = state_ == State::kQuoteInQuoted ? p : find.Next(p, end);
    switch (state_) {
      case State::kFieldStart:
      case State::kUnquoted:
        if (hit == end) {
          state_ = IsDelimiterAt(end - 1, first) ? State::kFieldStart : State::kUnquoted;
          return PieceEnd(first, end);
        }
        if (*hit != kQuote<CharT>) return hit;
        // A quote opens a quoted field only where a field starts.
        state_ = (hit == p ? state_ == State::kFieldStart : IsDelimiterAt(hit - 1, first))
                     ? State::kQuoted
                     : State::kUnquoted;
        crInQuotes_ = false;
        break;
      case State::kQuoted:
        if (hit != p) crInQuotes_ = false;
        if (hit == end) return PieceEnd(first, end);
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
  return PieceEnd(first, end);
}

}  // namespace quelvaro

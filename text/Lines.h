// The rules about text that the rest of the program relies on: how a text is
// cut into lines, how a heading is trimmed, and how a box grows by one line.
//
// A text is a string of code units. Only the values 0x00 to 0x20 mean anything
// to these rules, so UTF-8, any ANSI code page and UTF-16 pass through unchanged.
// Every function comes for char (bytes) and char16_t (the window's UTF-16).
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Scan.h"

namespace quelvaro {

template <class CharT>
using Text = std::basic_string<CharT>;
template <class CharT>
using TextView = std::basic_string_view<CharT>;

template <class CharT>
constexpr CharT kCR = CharT('\r');
template <class CharT>
constexpr CharT kLF = CharT('\n');
template <class CharT>
constexpr CharT kNul = CharT('\0');

// Space, TAB, CR, LF, NUL and every other control character.
template <class CharT>
constexpr bool IsBlank(CharT c) {
  return static_cast<std::make_unsigned_t<CharT>>(c) <= 0x20;
}

// Calls visit(line) for every line of text, first line first. CR, LF and the
// pair CR LF each end a line; a break at the very end adds no empty line; a NUL
// ends the text. Lines keep every character but the breaks.
template <class CharT, class Visit>
void ForEachLine(TextView<CharT> text, Visit&& visit) {
  const CharT* p = text.data();
  const CharT* const end = p + text.size();
  while (p != end && *p != kNul<CharT>) {
    const CharT* const start = p;
    p = FindBreakOrNul(p, end);
    visit(TextView<CharT>(start, static_cast<std::size_t>(p - start)));
    if (p != end && *p == kCR<CharT>) ++p;
    if (p != end && *p == kLF<CharT>) ++p;
  }
}

struct LineCount {
  std::size_t lines = 0;
  std::size_t chars = 0;  // in all the lines together, breaks not counted
};

// How many lines ForEachLine would visit and how long they are together,
// counted without visiting them.
template <class CharT>
LineCount CountLines(TextView<CharT> text);

// The lines of text, as ForEachLine sees them.
template <class CharT>
std::vector<Text<CharT>> SplitLines(TextView<CharT> text);

// text without its leading and trailing blanks; the blanks between stay.
template <class CharT>
TextView<CharT> TrimText(TextView<CharT> text);

// What a box holding boxText holds after entry has been added as its last
// line: boxText, entry unchanged, then CR LF.
template <class CharT>
Text<CharT> AppendLine(TextView<CharT> boxText, TextView<CharT> entry);

extern template LineCount CountLines(TextView<char>);
extern template LineCount CountLines(TextView<char16_t>);
extern template std::vector<Text<char>> SplitLines(TextView<char>);
extern template std::vector<Text<char16_t>> SplitLines(TextView<char16_t>);
extern template TextView<char> TrimText(TextView<char>);
extern template TextView<char16_t> TrimText(TextView<char16_t>);
extern template Text<char> AppendLine(TextView<char>, TextView<char>);
extern template Text<char16_t> AppendLine(TextView<char16_t>, TextView<char16_t>);

}  // namespace quelvaro

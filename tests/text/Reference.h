// The text rules written the plain way, a character at a time, straight from
// their definitions. The fast code is checked against these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Interleave.h"

namespace quelvaro::reference {

template <class CharT>
std::vector<Text<CharT>> SplitLines(const Text<CharT>& text) {
  std::vector<Text<CharT>> lines;
  std::size_t i = 0;
  while (i < text.size() && text[i] != kNul<CharT>) {
    const std::size_t start = i;
    while (i < text.size() && text[i] != kNul<CharT> && text[i] != kLF<CharT> &&
           text[i] != kCR<CharT>)
      ++i;
    lines.push_back(text.substr(start, i - start));
    if (i < text.size() && text[i] == kCR<CharT>) ++i;
    if (i < text.size() && text[i] == kLF<CharT>) ++i;
  }
  return lines;
}

template <class CharT>
Text<CharT> TrimText(const Text<CharT>& text) {
  std::size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  if (first == text.size()) return {};
  std::size_t last = text.size();
  while (IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// The result box grows by one line at a time.
template <class CharT>
Text<CharT> InterleaveTitle(const Text<CharT>& source, const Text<CharT>& insert) {
  Text<CharT> result;
  for (const auto& line : SplitLines(source)) {
    result = AppendLine<CharT>(result, insert);
    result = AppendLine<CharT>(result, line);
  }
  return result;
}

template <class CharT>
struct Records {
  std::vector<Text<CharT>> records;
  std::optional<std::uint64_t> unclosedAt;  // the line of the record an open quote is in
};

// Records a character at a time: a field starts at the start of a record and
// after each delimiter; a quote there opens a quoted field, in which two
// quotes are one and a lone quote closes it. Lines are counted to say where
// an unclosed record began.
template <class CharT>
Records<CharT> SplitRecords(const Text<CharT>& text, CharT delimiter) {
  Records<CharT> result;
  std::uint64_t line = 1;
  std::size_t i = 0;
  while (i < text.size() && text[i] != kNul<CharT>) {
    const std::uint64_t recordLine = line;
    Text<CharT> record;
    bool fieldStart = true;
    bool quoted = false;
    for (; i < text.size() && text[i] != kNul<CharT>; ++i) {
      const CharT c = text[i];
      if (quoted) {
        if (c == kQuote<CharT>) {
          if (i + 1 < text.size() && text[i + 1] == kQuote<CharT>) {
            record += c;
            ++i;
          } else {
            quoted = false;
          }
        } else if (c == kCR<CharT> || (c == kLF<CharT> && (i == 0 || text[i - 1] != kCR<CharT>))) {
          ++line;
        }
        record += c;
        continue;
      }
      if (c == kCR<CharT> || c == kLF<CharT>) break;
      quoted = fieldStart && c == kQuote<CharT>;
      fieldStart = c == delimiter;
      record += c;
    }
    result.records.push_back(record);
    if (i == text.size() && quoted) result.unclosedAt = recordLine;
    if (i < text.size() && text[i] == kCR<CharT>) ++i;
    if (i < text.size() && text[i] == kLF<CharT>) ++i;
    ++line;
  }
  return result;
}

// The rows the layout asks for: lines, or records.
template <class CharT>
std::vector<Text<CharT>> Rows(const Text<CharT>& source, const InterleaveLayout& layout) {
  if (!layout.recordDelimiter) return SplitLines(source);
  return SplitRecords(source, static_cast<CharT>(*layout.recordDelimiter)).records;
}

// The laid-out interleave: header lines taken off the top, a heading before
// each group, a gap between groups, and the chosen break.
template <class CharT>
Text<CharT> Interleave(const Text<CharT>& source, Text<CharT> heading, InterleaveLayout layout) {
  const Text<CharT> lineBreak =
      layout.lfBreaks ? Text<CharT>{kLF<CharT>} : Text<CharT>{kCR<CharT>, kLF<CharT>};
  const auto lines = Rows(source, layout);
  std::size_t row = 0;
  for (; row < lines.size() && row < layout.headerLines; ++row)
    heading += (row > 0 ? lineBreak : Text<CharT>{}) + lines[row];
  Text<CharT> out;
  for (std::size_t i = 0; row < lines.size(); ++row, ++i) {
    if (i % layout.every == 0) {
      if (layout.gapBetweenGroups && i > 0) out += lineBreak;
      out += heading + lineBreak;
    }
    out += lines[row] + lineBreak;
  }
  return out;
}

// Where the first character that is not UTF-8 starts in `bytes` (one cut off
// by the end too), decoded character by character; nullopt when all is UTF-8.
inline std::optional<std::size_t> FirstNonUtf8(const std::string& bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const int length = lead < 0x80   ? 1
                       : lead < 0xC0 ? 0
                       : lead < 0xE0 ? 2
                       : lead < 0xF0 ? 3
                       : lead < 0xF8 ? 4
                                     : 0;
    if (length == 0) return i;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      if (i + k >= bytes.size()) return i;
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return i;
      code = code << 6 | (next & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return i;
    i += static_cast<std::size_t>(length);
  }
  return std::nullopt;
}

}  // namespace quelvaro::reference

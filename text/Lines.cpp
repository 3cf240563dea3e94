#include "Lines.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quelvaro {

namespace {

template <class CharT>
bool IsBreakOrNul(CharT c) {
  return c == kCR<CharT> || c == kLF<CharT> || c == kNul<CharT>;
}

template <class CharT>
const CharT* FindBreakOrNulScalar(const CharT* first, const CharT* last) {
  return std::find_if(first, last, IsBreakOrNul<CharT>);
}

}  // namespace

// Spreadsheet rows are long runs of cells between breaks, so the scan looks
// at 16 bytes at a time where the processor allows.
const char* FindBreakOrNul(const char* first, const char* last) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  for (; last - first >= 16; first += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)),
                     _mm_cmpeq_epi8(block, nul));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return first + __builtin_ctz(mask);
  }
#endif
  return FindBreakOrNulScalar(first, last);
}

const char16_t* FindBreakOrNul(const char16_t* first, const char16_t* last) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi16('\r');
  const __m128i lf = _mm_set1_epi16('\n');
  const __m128i nul = _mm_setzero_si128();
  for (; last - first >= 8; first += 8) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(block, cr), _mm_cmpeq_epi16(block, lf)),
                     _mm_cmpeq_epi16(block, nul));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return first + __builtin_ctz(mask) / 2;
  }
#endif
  return FindBreakOrNulScalar(first, last);
}

template <class CharT>
std::vector<Text<CharT>> SplitLines(TextView<CharT> text) {
  std::vector<Text<CharT>> lines;
  ForEachLine(text, [&lines](TextView<CharT> line) { lines.emplace_back(line); });
  return lines;
}

template <class CharT>
TextView<CharT> TrimText(TextView<CharT> text) {
  const auto first = std::find_if_not(text.begin(), text.end(), IsBlank<CharT>);
  if (first == text.end()) return {};
  const auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlank<CharT>).base();
  return text.substr(static_cast<std::size_t>(first - text.begin()),
                     static_cast<std::size_t>(last - first));
}

template <class CharT>
Text<CharT> AppendLine(TextView<CharT> boxText, TextView<CharT> entry) {
  Text<CharT> result;
  result.reserve(boxText.size() + entry.size() + 2);
  result.append(boxText).append(entry);
  result.push_back(kCR<CharT>);
  result.push_back(kLF<CharT>);
  return result;
}

template std::vector<Text<char>> SplitLines(TextView<char>);
template std::vector<Text<char16_t>> SplitLines(TextView<char16_t>);
template TextView<char> TrimText(TextView<char>);
template TextView<char16_t> TrimText(TextView<char16_t>);
template Text<char> AppendLine(TextView<char>, TextView<char>);
template Text<char16_t> AppendLine(TextView<char16_t>, TextView<char16_t>);

}  // namespace quelvaro

// What the processor-specific line copies (CopyLineX86.cpp, or
// CopyLinePortable.cpp on other processors) share with CopyLine.cpp: the loop
// over the lines, the scalar copy, and the kernels InterleaveLines can choose.
#pragma once

#include <cstddef>
#include <cstring>

#include "CopyLine.h"

namespace quelvaro::kernels {

template <class CharT>
bool IsLineEnd(CharT c) {
  return c == CharT('\r') || c == CharT('\n') || c == CharT('\0');
}

// The units of [first, last) up to the first CR, LF or NUL, copied to out;
// returns where the copy stopped in the source, and moves out past the copy.
template <class CharT>
const CharT* CopyLineScalar(const CharT* first, const CharT* last, CharT*& out) {
  for (; first != last && !IsLineEnd(*first); ++first) *out++ = *first;
  return first;
}

// A copy of one line, as CopyLineScalar.
template <class CharT>
using CopyLine = const CharT* (*)(const CharT* first, const CharT* last, CharT*& out);

// The loop over the lines, with the copy of a line given. Each kernel builds
// its own loop around its copy, so that the copy is inlined into it.
template <class CharT>
inline __attribute__((always_inline)) Interleaved<CharT> InterleaveLinesWith(
    const CharT* p, const CharT* last, const CharT* heading, std::size_t headingSize, bool lfBreaks,
    CharT* out, const CharT* limit, CopyLine<CharT> copy) {
  constexpr std::size_t kBlock = kHeadingBlockBytes / sizeof(CharT);
  const std::size_t room = headingSize + 2 + kCopyOverrun;
  std::size_t lines = 0;
  while (p != last && *p != CharT('\0')) {
    const auto free = static_cast<std::size_t>(limit - out);
    if (free < room || free - room < static_cast<std::size_t>(last - p)) break;
    for (std::size_t i = 0; i < headingSize; i += kBlock)
      std::memcpy(out + i, heading + i, kHeadingBlockBytes);
    out += headingSize;
    p = copy(p, last, out);
    out[0] = lfBreaks ? CharT('\n') : CharT('\r');
    out[1] = CharT('\n');
    out += lfBreaks ? 1 : 2;
    ++lines;
    if (p != last && *p == CharT('\r')) ++p;
    if (p != last && *p == CharT('\n')) ++p;
  }
  return {p, out, lines};
}

// InterleaveLines with SSE2 copies. Only called when HasSse2().
Interleaved<char> InterleaveLinesSse2(const char* first, const char* last, const char* heading,
                                      std::size_t headingSize, bool lfBreaks, char* out,
                                      const char* limit);
Interleaved<char16_t> InterleaveLinesSse2(const char16_t* first, const char16_t* last,
                                          const char16_t* heading, std::size_t headingSize,
                                          bool lfBreaks, char16_t* out, const char16_t* limit);

// InterleaveLines with AVX2 copies. Only called when HasAvx2().
Interleaved<char> InterleaveLinesAvx2(const char* first, const char* last, const char* heading,
                                      std::size_t headingSize, bool lfBreaks, char* out,
                                      const char* limit);

}  // namespace quelvaro::kernels

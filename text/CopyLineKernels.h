// What the processor-specific line copies (CopyLineX86.cpp, or
// CopyLinePortable.cpp on other processors) share with CopyLine.cpp: the loop
// over the lines, the scalar copy, and the kernels InterleaveLines can choose.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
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

// Where 64 bytes hold a CR, an LF and a NUL, one bit per byte each.
struct LineEndBits {
  std::uint64_t cr;
  std::uint64_t lf;
  std::uint64_t nul;
};

// InterleaveLinesWith for bytes, with the line ends of 64 bytes at a time
// found as bits before any line among them is copied: where a line ends is
// known without waiting for the copy of the one before, and a line of up to
// 64 bytes is copied by `copy64` in one step. What is left at the end, and
// from 64 bytes that hold a NUL on, goes line by line with `copy`.
template <LineEndBits (*Bits)(const char* from), void (*Copy64)(const char* from, char* to),
          class Heading>
inline __attribute__((always_inline)) Interleaved<char> InterleaveLinesByBits(
    const char* p, const char* last, const char* heading, std::size_t headingSize, bool lfBreaks,
    char* out, const char* limit, CopyLine<char> copy) {
  const std::size_t room = headingSize + 2 + kCopyOverrun;
  const std::size_t breakSize = lfBreaks ? 1 : 2;
  const char breakStart = lfBreaks ? '\n' : '\r';
  const Heading blocks(heading, headingSize);
  std::size_t lines = 0;
  const char* start = p;       // of the next line
  std::uint64_t crBefore = 0;  // the byte before the window is a CR: bit 0
  for (const char* window = p; last - window >= 64; window += 64) {
    const LineEndBits bits = Bits(window);
    if (bits.nul != 0) break;
    // An LF just after a CR belongs to it; a CR then ends a line alone.
    const std::uint64_t pairedLf = bits.lf & (bits.cr << 1 | crBefore);
    const std::uint64_t lfNext =
        bits.lf >> 1 | std::uint64_t{last - window > 64 && window[64] == '\n'} << 63;
    const std::uint64_t pairs = bits.cr & lfNext;  // a CR whose LF follows
    crBefore = bits.cr >> 63;
    for (std::uint64_t ends = (bits.cr | bits.lf) & ~pairedLf; ends != 0; ends &= ends - 1) {
      const auto free = static_cast<std::size_t>(limit - out);
      if (free < room || free - room < static_cast<std::size_t>(last - start))
        return {start, out, lines};
      blocks.Put(out);
      out += headingSize;
      const int at = std::countr_zero(ends);
      const auto length = static_cast<std::size_t>(window + at - start);
      if (length <= 64 && last - start >= 64)
        Copy64(start, out);
      else
        std::memcpy(out, start, length);
      out += length;
      out[0] = breakStart;
      out[1] = '\n';
      out += breakSize;
      ++lines;
      start = window + at + 1 + ((pairs >> at) & 1);
    }
  }
  const Interleaved<char> rest =
      InterleaveLinesWith(start, last, heading, headingSize, lfBreaks, out, limit, copy);
  return {rest.from, rest.to, lines + rest.lines};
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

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

// Writes the rows of the kernels that find line ends as bits: the heading
// (held by `Heading`), a line of [first, last) and a break each.
template <void (*Copy64)(const char* from, char* to), class Heading>
class RowWriter {
 public:
  // Inlined, as the rest of the class, into the kernels, whose instruction
  // sets the heading's and the copy's code need.
  __attribute__((always_inline)) RowWriter(const char* heading, std::size_t headingSize,
                                           bool lfBreaks, const char* last, const char* limit)
      : heading_(heading, headingSize),
        headingSize_(headingSize),
        room_(headingSize + 2 + kCopyOverrun),
        breakSize_(lfBreaks ? 1 : 2),
        breakStart_(lfBreaks ? '\n' : '\r'),
        last_(last),
        limit_(limit) {}

  // Whether there is room at `out` for a row from `start` on, however long
  // it turns out to be, and for the copies' overrun.
  __attribute__((always_inline)) bool Fits(const char* out, const char* start) const {
    const auto free = static_cast<std::size_t>(limit_ - out);
    return free >= room_ && free - room_ >= static_cast<std::size_t>(last_ - start);
  }

  // Writes the heading, [start, end) and a break at `out`; returns where
  // they end. A line of up to 64 bytes is copied by `Copy64` in one step.
  __attribute__((always_inline)) char* Put(char* out, const char* start, const char* end) const {
    heading_.Put(out);
    out += headingSize_;
    const auto length = static_cast<std::size_t>(end - start);
    if (length <= 64 && last_ - start >= 64)
      Copy64(start, out);
    else
      std::memcpy(out, start, length);
    out += length;
    out[0] = breakStart_;
    out[1] = '\n';
    return out + breakSize_;
  }

 private:
  const Heading heading_;
  const std::size_t headingSize_;
  const std::size_t room_;
  const std::size_t breakSize_;
  const char breakStart_;
  const char* const last_;
  const char* const limit_;
};

// Where 64 bytes hold a CR, an LF and a NUL, one bit per byte each.
struct LineEndBits {
  std::uint64_t cr;
  std::uint64_t lf;
  std::uint64_t nul;
};

// InterleaveLinesWith for bytes, with the line ends of 64 bytes at a time
// found as bits before any line among them is copied: where a line ends is
// known without waiting for the copy of the one before. What is left at the
// end, and from 64 bytes that hold a NUL on, goes line by line with `copy`.
template <LineEndBits (*Bits)(const char* from), void (*Copy64)(const char* from, char* to),
          class Heading>
inline __attribute__((always_inline)) Interleaved<char> InterleaveLinesByBits(
    const char* p, const char* last, const char* heading, std::size_t headingSize, bool lfBreaks,
    char* out, const char* limit, CopyLine<char> copy) {
  const RowWriter<Copy64, Heading> rows(heading, headingSize, lfBreaks, last, limit);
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
      if (!rows.Fits(out, start)) return {start, out, lines};
      const int at = std::countr_zero(ends);
      out = rows.Put(out, start, window + at);
      ++lines;
      start = window + at + 1 + ((pairs >> at) & 1);
    }
  }
  const Interleaved<char> rest =
      InterleaveLinesWith(start, last, heading, headingSize, lfBreaks, out, limit, copy);
  return {rest.from, rest.to, lines + rest.lines};
}

// Where 64 bytes hold each of the units a record's end depends on, one bit
// per byte each.
struct RecordBits {
  std::uint64_t cr;
  std::uint64_t lf;
  std::uint64_t nul;
  std::uint64_t quote;
  std::uint64_t delimiter;
};

// Each bit set from the first set bit of `bits` to the next, and so on: bit i
// is the parity of the set bits up to it.
inline std::uint64_t PrefixXor(std::uint64_t bits) {
  for (int shift = 1; shift < 64; shift *= 2) bits ^= bits << shift;
  return bits;
}

// The bits below the `count`th.
inline std::uint64_t BitsBelow(std::size_t count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// InterleaveRecords with the bits of 64 bytes at a time from `bits`. Taken
// as if every quote opened or closed quotes, the bits tell at once which
// bytes are inside quotes (the parity of the quotes up to them), and so
// where each record ends; that reading is the scanner's wherever every quote
// that opens stands at a field's start or just after a quote that closed
// ("" inside quotes). The first quote that does not, or a NUL, ends it.
template <RecordBits (*Bits)(const char* from, char delimiter),
          void (*Copy64)(const char* from, char* to), class Heading>
inline __attribute__((always_inline)) InterleavedRecords InterleaveRecordsByBits(
    const char* p, const char* last, char delimiter, const char* heading, std::size_t headingSize,
    bool lfBreaks, char* out, const char* limit) {
  const RowWriter<Copy64, Heading> rows(heading, headingSize, lfBreaks, last, limit);
  InterleavedRecords done = {p, out, 0, 0};
  const char* start = p;         // of the next record
  std::uint64_t innerSince = 0;  // breaks inside quotes from start to the window
  // What the byte before the window was: bit 0 each.
  std::uint64_t crBefore = 0;
  std::uint64_t insideBefore = 0;    // inside quotes
  std::uint64_t closedBefore = 0;    // a quote that closed quotes
  std::uint64_t fieldEndBefore = 1;  // a delimiter or a break, or the start
  for (const char* window = p; last - window >= 64; window += 64) {
    const RecordBits bits = Bits(window, delimiter);
    const std::uint64_t inside = PrefixXor(bits.quote) ^ (0 - insideBefore);
    const std::uint64_t insideAfore = inside << 1 | insideBefore;
    const std::uint64_t opens = bits.quote & inside & ~insideAfore;
    const std::uint64_t closes = bits.quote & ~inside & insideAfore;
    const std::uint64_t fieldStarts = (bits.delimiter | bits.cr | bits.lf) << 1 | fieldEndBefore;
    const std::uint64_t stray = (opens & ~(fieldStarts | closes << 1 | closedBefore)) | bits.nul;
    const std::uint64_t pairedLf = bits.lf & (bits.cr << 1 | crBefore);
    const std::uint64_t lfNext =
        bits.lf >> 1 | std::uint64_t{last - window > 64 && window[64] == '\n'} << 63;
    const std::uint64_t pairs = bits.cr & lfNext;  // a CR whose LF follows
    const std::uint64_t breaks = (bits.cr | bits.lf) & ~pairedLf;
    const std::uint64_t inner = breaks & inside;
    std::uint64_t ends = breaks & ~inside;
    if (stray != 0) ends &= BitsBelow(static_cast<std::size_t>(std::countr_zero(stray)));
    // Where the next record starts in the window (0 when before it): the
    // breaks before that are counted already.
    std::size_t from = start > window ? static_cast<std::size_t>(start - window) : 0;
    for (; ends != 0; ends &= ends - 1) {
      if (!rows.Fits(out, start)) return done;
      const int at = std::countr_zero(ends);
      out = rows.Put(out, start, window + at);
      const std::uint64_t innerBreaks =
          innerSince + static_cast<std::uint64_t>(std::popcount(
                           inner & BitsBelow(static_cast<std::size_t>(at)) & ~BitsBelow(from)));
      start = window + at + 1 + ((pairs >> at) & 1);
      from = static_cast<std::size_t>(start - window);
      innerSince = 0;
      done = {start, out, done.records + 1, done.innerBreaks + innerBreaks};
    }
    if (stray != 0) return done;
    innerSince += static_cast<std::uint64_t>(std::popcount(inner & ~BitsBelow(from)));
    crBefore = bits.cr >> 63;
    insideBefore = inside >> 63;
    closedBefore = closes >> 63;
    fieldEndBefore = (bits.delimiter | bits.cr | bits.lf) >> 63;
  }
  return done;
}

// InterleaveLines with SSE2 copies. Only called when HasSse2().
Interleaved<char> InterleaveLinesSse2(const char* first, const char* last, const char* heading,
                                      std::size_t headingSize, bool lfBreaks, char* out,
                                      const char* limit);
Interleaved<char16_t> InterleaveLinesSse2(const char16_t* first, const char16_t* last,
                                          const char16_t* heading, std::size_t headingSize,
                                          bool lfBreaks, char16_t* out, const char16_t* limit);

// InterleaveRecords with SSE2 registers. Only called when HasSse2().
InterleavedRecords InterleaveRecordsSse2(const char* first, const char* last, char delimiter,
                                         const char* heading, std::size_t headingSize,
                                         bool lfBreaks, char* out, const char* limit);

// InterleaveRecords with AVX2 registers. Only called when HasAvx2().
InterleavedRecords InterleaveRecordsAvx2(const char* first, const char* last, char delimiter,
                                         const char* heading, std::size_t headingSize,
                                         bool lfBreaks, char* out, const char* limit);

// InterleaveLines with AVX2 copies. Only called when HasAvx2().
Interleaved<char> InterleaveLinesAvx2(const char* first, const char* last, const char* heading,
                                      std::size_t headingSize, bool lfBreaks, char* out,
                                      const char* limit);

}  // namespace quelvaro::kernels

// Copying lines while looking for their ends, so that the text is read once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quelvaro {

// The copies go a register, or two, at a time and may write up to this many
// units past the end of what they copy: the output needs that much room
// beyond.
constexpr std::size_t kCopyOverrun = 64;

// Heading copies are made of whole registers: a heading and its break go
// into a buffer of a multiple of this many bytes, padded after its end.
constexpr std::size_t kHeadingBlockBytes = 32;

// Where InterleaveLines stopped: in the source, at last, at a NUL or at the
// start of a line there was no room for; in the output, after what it wrote;
// and how many lines it wrote.
template <class CharT>
struct Interleaved {
  const CharT* from;
  CharT* to;
  std::size_t lines;
};

// Writes, for every line of [first, last) up to its first NUL: the heading
// (headingSize units, read from a buffer padded to whole blocks), the line
// and CR LF, or LF with lfBreaks. CR, LF and CR LF each end a line. Before each line it makes sure
// that [out, limit) has room for it, however long it is, and the copies'
// overrun: headingSize + 2 + (last - line start) + kCopyOverrun units.
Interleaved<char> InterleaveLines(const char* first, const char* last, const char* heading,
                                  std::size_t headingSize, bool lfBreaks, char* out,
                                  const char* limit);
Interleaved<char16_t> InterleaveLines(const char16_t* first, const char16_t* last,
                                      const char16_t* heading, std::size_t headingSize,
                                      bool lfBreaks, char16_t* out, const char16_t* limit);

// Where InterleaveRecords stopped: in the source, at the start of a record;
// in the output, after what it wrote; how many records it wrote, and how
// many line breaks they hold inside their quotes (CR, LF and CR LF one each).
struct InterleavedRecords {
  const char* from;
  char* to;
  std::size_t records;
  std::uint64_t innerBreaks;
};

// As InterleaveLines, for the records of bytes as RecordScanner reads them
// (Records.h), starting at the start of a record, where every byte is whole
// (no double-byte encoding whose second bytes can be the delimiter): the
// heading, the record and a break for each. It takes the records of 64 bytes
// at a time while every quote outside quotes opens a field, and stops at the
// start of a record that holds another (an ordinary character then), a NUL,
// or may end in the last 64 bytes; the rest is for RecordScanner. Where the
// processor has no vector registers it takes none.
InterleavedRecords InterleaveRecords(const char* first, const char* last, char delimiter,
                                     const char* heading, std::size_t headingSize, bool lfBreaks,
                                     char* out, const char* limit);

}  // namespace quelvaro

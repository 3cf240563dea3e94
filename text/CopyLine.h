// Copying lines while looking for their ends, so that the text is read once.
#pragma once

#include <cstddef>

namespace quelvaro {

// The copies go a register at a time and may write up to this many units
// past the end of what they copy: the output needs that much room beyond.
constexpr std::size_t kCopyOverrun = 32;

// Heading copies are made of whole registers: a heading and its break go
// into a buffer of a multiple of this many bytes, padded after its end.
constexpr std::size_t kHeadingBlockBytes = 32;

// Writes, for every line of [first, last) up to its first NUL: the heading
// (headingSize units, read from a buffer padded to whole blocks), the line
// and CR LF. CR, LF and CR LF each end a line. Returns the end of what it
// wrote; out needs kCopyOverrun units more than that.
char* InterleaveLines(const char* first, const char* last, const char* heading,
                      std::size_t headingSize, char* out);
char16_t* InterleaveLines(const char16_t* first, const char16_t* last, const char16_t* heading,
                          std::size_t headingSize, char16_t* out);

}  // namespace quelvaro

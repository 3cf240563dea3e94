// Checking that bytes are UTF-8 as RFC 3629 has it: no overlong forms, no
// surrogates, nothing past U+10FFFF.
#pragma once

#include <cstdint>
#include <string_view>

namespace quelvaro {

// Follows a stream of bytes, however it is cut, and finds the first one that
// cannot belong to UTF-8 text.
class Utf8Check {
 public:
  // False once a byte of `bytes`, or before, cannot be UTF-8.
  bool Feed(std::string_view bytes);
  // False when the stream ended inside a character.
  bool Finish() const { return state_ == 0; }
  // Where the character that is not UTF-8 starts.
  std::uint64_t BadOffset() const { return start_; }

 private:
  std::uint64_t offset_ = 0;  // of the next byte fed
  std::uint64_t start_ = 0;   // of the character being read
  int state_ = 0;             // between characters
};

// Whole UTF-8 characters from `first` on, checked a register at a time:
// [first, returned) is UTF-8 and ends between two characters. It stops up to
// a register's length short of `last` or of the first fault, and at `first`
// where the processor has no such registers; the rest is for Utf8Check.
const char* SkipUtf8(const char* first, const char* last);

}  // namespace quelvaro

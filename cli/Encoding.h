// The encoding of the inputs. Inputs and headings taken from files pass as
// the bytes they are; only a heading typed on the command line (-H), which
// arrives as UTF-8, is written in the inputs' encoding. UTF-16 is read as
// units, or into UTF-8 and written back from it, at the edges (Utf16Inputs.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Records.h"
#include "Utf8.h"

namespace quelvaro::cli {

// Whether an encoding is UTF-16, and how its byte order is known.
enum class Utf16 { kNo, kLittleEndian, kBigEndian, kByMark };

struct Encoding {
  std::string_view name;      // as --help and messages give it
  std::string_view aliases;   // other names, separated by spaces
  unsigned codePage;          // Windows' number for it
  const char* iconvName;      // iconv's name for it
  ByteCharacters characters;  // how its bytes make characters, as the stream reads them
  Utf16 utf16 = Utf16::kNo;
};

inline constexpr std::string_view kUtf8 = "utf-8";

// UTF-16 in either byte order is read as UTF-8, the stream's own encoding.
inline bool IsUtf16(const Encoding& encoding) { return encoding.utf16 != Utf16::kNo; }

// The encoding known by `name` (letters in any case, "-" and "_" ignored),
// or nullptr.
const Encoding* FindEncoding(std::string_view name);

// "utf-8, gbk (cp936), ...": the names --help lists.
std::string EncodingNames();

// `utf8` in `encoding`; nothing when some character of it has no form there
// or it is no UTF-8. Each platform converts with its own system's tables.
std::optional<std::string> FromUtf8(std::string_view utf8, const Encoding& encoding);

// Whether `text` holds any byte outside ASCII.
bool HasNonAscii(std::string_view text);

// Follows a stream of bytes in one of the double-byte encodings (gbk, big5,
// shift_jis, euc-kr), however it is cut, and finds the first byte that cannot
// belong to it: a byte that begins no character, or a first byte whose
// second is missing or out of range.
class DoubleByteCheck {
 public:
  explicit DoubleByteCheck(const Encoding& encoding) : codePage_(encoding.codePage) {}
  bool Feed(std::string_view bytes);
  bool Finish() const { return !inPair_ && !failed_; }
  std::uint64_t BadOffset() const { return start_; }

 private:
  unsigned codePage_;
  std::uint64_t offset_ = 0;
  std::uint64_t start_ = 0;
  bool inPair_ = false;
  bool failed_ = false;
};

// Follows a stream of bytes in `encoding`: UTF-8 or a double-byte one. Other
// encodings, whose every byte is a character, always pass.
class EncodingCheck {
 public:
  explicit EncodingCheck(const Encoding& encoding)
      : utf8_(encoding.name == kUtf8), doubleByte_(encoding) {
    checked_ = utf8_ || encoding.characters != ByteCharacters::kSingle;
  }
  // False once a byte of `bytes`, or before, cannot be in the encoding.
  bool Feed(std::string_view bytes) {
    return !checked_ || (utf8_ ? utf8Check_.Feed(bytes) : doubleByte_.Feed(bytes));
  }
  // False when the stream ended inside a character.
  bool Finish() const { return !checked_ || (utf8_ ? utf8Check_.Finish() : doubleByte_.Finish()); }
  // Where the first character that is not in the encoding starts.
  std::uint64_t BadOffset() const {
    return utf8_ ? utf8Check_.BadOffset() : doubleByte_.BadOffset();
  }

 private:
  bool utf8_;
  bool checked_;
  Utf8Check utf8Check_;
  DoubleByteCheck doubleByte_;
};

// Whether all of `text` is UTF-8; when not, `offset` is where the first
// character that is not starts.
bool IsUtf8(std::string_view text, std::uint64_t& offset);

}  // namespace quelvaro::cli

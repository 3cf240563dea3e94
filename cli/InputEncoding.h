// The checks that keep one encoding in one output: a heading file read in
// the inputs' encoding, and inputs that must be in the encoding the heading
// is written in. Also the messages that say what a refused text likely is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Encoding.h"

namespace quelvaro::cli {

// UTF-8's byte order mark.
inline constexpr std::string_view kBom = "\xEF\xBB\xBF";

// What is known of the inputs' encoding.
struct InputEncoding {
  const Encoding& encoding;  // as --encoding names it
  // A given heading outside ASCII: an input that is not in the encoding
  // named would mix two encodings in one output.
  bool mustBeChecked = false;
  // A given heading written in another encoding than UTF-8: an input that
  // announces itself as UTF-8 with a byte order mark would mix the two.
  bool mustNotBeUtf8 = false;
};

// The inputs' encoding `named` by --encoding, under `heading`; `given` when
// -H or -f gave it rather than each input (-n).
InputEncoding InputEncodingUnder(const Encoding& named, std::string_view heading, bool given);

// A NUL at `offset`; `start` is the first bytes of the text, to tell UTF-16
// and UTF-32 by.
std::string NulMessage(std::uint64_t offset, std::string_view start);

// `stray` is the input from the first byte that is not in the encoding on.
std::string NotInEncodingMessage(const Encoding& encoding, std::uint64_t offset,
                                 std::string_view stray);

// A heading file's text as its encoding reads it.
struct HeadingFileText {
  std::string_view text;  // without a byte order mark
  // UTF-8 marked as such, to be written in the inputs' encoding.
  bool toConvert = false;
};

// `text`, the file `path`, as a heading in `encoding`. A byte order mark says
// it is UTF-8; without one it is read in the inputs' encoding, and refused
// where it is not that or could as well be UTF-8 written for another one.
HeadingFileText CheckHeadingFile(const std::string& path, std::string_view text,
                                 const Encoding& encoding);

// The heading file's UTF-8 `text` written in `encoding`; throws when it holds
// a character the encoding cannot write.
std::string HeadingFileFromUtf8(const std::string& path, std::string_view text,
                                const Encoding& encoding);

}  // namespace quelvaro::cli

// The checks that keep one encoding in one output: a heading file read in
// the inputs' encoding, and inputs that must be in the encoding the heading
// is written in. Also the messages that say what a refused text likely is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Encoding.h"
#include "Utf16.h"
#include "Utf8.h"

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
  // A given heading outside ASCII written in a double-byte encoding: an
  // input in UTF-8 can pass as that encoding by its bytes, so the start of
  // each input is looked at for UTF-8 (Utf8Look) before its rows are written.
  bool mustNotReadAsUtf8 = false;
};

// The inputs' encoding `named` by --encoding, under `heading`; `given` when
// -H or -f gave it rather than each input (-n).
InputEncoding InputEncodingUnder(const Encoding& named, std::string_view heading, bool given);

// Looks at the start of an input, fed as it is read, for UTF-8 that would
// pass as a double-byte encoding by its bytes (each run of three-byte
// characters whose length is even does). Real text in those encodings seldom
// stays UTF-8 beyond a few characters, so an input that is UTF-8 from its
// start through kEnough characters of more than one byte reads as UTF-8; an
// input that ends sooner reads as UTF-8 when all of it is UTF-8 and it holds
// any such character, as a heading file does.
class Utf8Look {
 public:
  static constexpr std::size_t kEnough = 8;

  void Feed(std::string_view piece);
  // Whether more of the input could change the answer.
  bool Undecided() const { return utf8_ && multiByte_ < kEnough; }
  // Whether what was fed reads as UTF-8: `ended` when it was the whole
  // input, `refused` when the input is refused whatever it is, and only the
  // message is at stake.
  bool ReadsAsUtf8(bool ended, bool refused) const;

 private:
  Utf8Check check_;
  bool utf8_ = true;
  std::size_t multiByte_ = 0;  // characters of more than one byte
};

// An input that reads as UTF-8 under `encoding`.
std::string ReadsAsUtf8Message(const Encoding& encoding);

// A NUL at `offset`; `start` is the first bytes of the text, to tell UTF-16
// and UTF-32 by.
std::string NulMessage(std::uint64_t offset, std::string_view start);

// What `decoder` found that is not text in UTF-16 of the order `name`s.
std::string Utf16FaultMessage(const Utf16Decoder& decoder, std::string_view name);

// `stray` is the input from the first byte that is not in the encoding on.
std::string NotInEncodingMessage(const Encoding& encoding, std::uint64_t offset,
                                 std::string_view stray);

// A heading file's text as its encoding reads it.
struct HeadingFileText {
  std::string text;  // without a byte order mark; UTF-16 read as UTF-8
  // UTF-8 to be written in the inputs' encoding, one of bytes other than it.
  bool toConvert = false;
};

// The byte order of a heading file, `bytes`, that is UTF-16: by its byte
// order mark, or, without one, as --encoding names it. Nothing when it is no
// UTF-16; throws under --encoding utf-16 when it has no mark.
std::optional<ByteOrder> HeadingFileOrder(const std::string& path, std::string_view bytes,
                                          const Encoding& encoding);

// `bytes`, the file `path`, as a heading in `encoding`. A byte order mark says
// it is UTF-8 or UTF-16; without one it is read in the inputs' encoding, and
// refused where it is not that or could as well be UTF-8 written for another
// one. Other than UTF-16, a heading file holds no NUL: the caller has seen to
// that.
HeadingFileText CheckHeadingFile(const std::string& path, std::string_view bytes,
                                 const Encoding& encoding);

// The heading file's UTF-8 `text` written in `encoding`; throws when it holds
// a character the encoding cannot write.
std::string HeadingFileFromUtf8(const std::string& path, std::string_view text,
                                const Encoding& encoding);

}  // namespace quelvaro::cli

#include "InputEncoding.h"

#include <optional>

#include "Guess.h"
#include "Messages.h"

namespace quelvaro::cli {

InputEncoding InputEncodingUnder(const Encoding& named, std::string_view heading, bool given) {
  const bool nonAscii = given && HasNonAscii(heading);
  return {.encoding = named,
          .mustBeChecked = nonAscii,
          .mustNotBeUtf8 = nonAscii && named.name != kUtf8,
          .mustNotReadAsUtf8 = nonAscii && named.characters != ByteCharacters::kSingle};
}

void Utf8Look::Feed(std::string_view piece) {
  if (!utf8_) return;
  utf8_ = check_.Feed(piece);
  // Of valid UTF-8, each byte from 0xC0 on begins a character.
  for (const char c : piece)
    if (static_cast<unsigned char>(c) >= 0xC0) ++multiByte_;
}

bool Utf8Look::ReadsAsUtf8(bool ended, bool refused) const {
  if (!utf8_ || multiByte_ == 0) return false;
  if (ended) return check_.Finish();
  return refused || multiByte_ >= kEnough;
}

std::string ReadsAsUtf8Message(const Encoding& encoding) {
  return "reads as UTF-8, but --encoding is " + std::string(encoding.name) +
         "; name the input's encoding with --encoding utf-8";
}

std::string NulMessage(std::uint64_t offset, std::string_view start) {
  std::string message = "not a text file: NUL byte at offset " + std::to_string(offset);
  if (const std::string wide(WideEncoding(start)); !wide.empty())
    message += "; it looks like " + wide + ", which needs converting to UTF-8 first (iconv -f " +
               wide + " -t UTF-8)";
  return message;
}

std::string NotInEncodingMessage(const Encoding& encoding, std::uint64_t offset,
                                 std::string_view stray) {
  if (encoding.name == kUtf8)
    return "not UTF-8 at offset " + std::to_string(offset) +
           ", unlike the heading; name the input's encoding with --encoding, such as --encoding " +
           std::string(LikelyEncoding(stray));
  return "not " + std::string(encoding.name) + " at offset " + std::to_string(offset) +
         ", unlike the heading; name the input's encoding with --encoding (utf-8 is the default)";
}

namespace {

// A heading file that starts with a byte order mark, or any under
// --encoding utf-8: it must be UTF-8.
void CheckHeadingFileUtf8(const std::string& path, std::string_view text, bool marked) {
  std::uint64_t bad = 0;
  if (!IsUtf8(text, bad))
    throw RunError(path, "not UTF-8 at offset " + std::to_string(bad + (marked ? 3 : 0)) +
                             (marked ? ", though it starts with a UTF-8 byte order mark"
                                     : "; name its encoding with --encoding, such as "
                                       "--encoding gbk"));
}

// A heading file without a mark under another encoding than UTF-8.
void CheckHeadingFileIn(const std::string& path, std::string_view text, const Encoding& encoding) {
  std::uint64_t bad = 0;
  if (HasNonAscii(text) && IsUtf8(text, bad))
    throw RunError(path, "reads as UTF-8, but --encoding is " + std::string(encoding.name) +
                             "; save it in " + std::string(encoding.name) +
                             ", or as UTF-8 with a byte order mark to have it converted");
  EncodingCheck check(encoding);
  if (!check.Feed(text) || !check.Finish())
    throw RunError(path, "not " + std::string(encoding.name) + " at offset " +
                             std::to_string(check.BadOffset()) +
                             "; name its encoding with --encoding (utf-8 is the default)");
}

}  // namespace

HeadingFileText CheckHeadingFile(const std::string& path, std::string_view text,
                                 const Encoding& encoding) {
  const bool marked = text.starts_with(kBom);
  if (marked) text.remove_prefix(kBom.size());
  if (!marked && encoding.name != kUtf8) {
    CheckHeadingFileIn(path, text, encoding);
    return {.text = text};
  }
  CheckHeadingFileUtf8(path, text, marked);
  return {.text = text, .toConvert = marked && encoding.name != kUtf8};
}

std::string HeadingFileFromUtf8(const std::string& path, std::string_view text,
                                const Encoding& encoding) {
  const std::optional<std::string> converted = FromUtf8(text, encoding);
  if (!converted)
    throw RunError(path,
                   "the heading holds a character " + std::string(encoding.name) + " cannot write");
  return *converted;
}

}  // namespace quelvaro::cli

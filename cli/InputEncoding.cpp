/*
 * Decides whether a heading and the inputs can share one output encoding, and words the refusals
 * when they cannot. A heading file goes through HeadingFileOrder, which tells UTF-16 from bytes,
 * then CheckHeadingFile, which yields the text and says whether it is still to be converted;
 * HeadingFileFromUtf8 does that as a separate step, so that a caller can trim the text while it is
 * UTF-8. For the inputs, InputEncodingUnder sets what must be checked and Utf8Look judges their
 * first bytes as they arrive. The heading file functions throw RunError themselves, while the
 * message functions only build strings.
 */
#include "InputEncoding.h"

#include <optional>

#include "Guess.h"
#include "InputText.h"
#include "Messages.h"
#include "Terminal.h"

namespace quelvaro::cli {

// All three flags hang on a given heading outside ASCII, so an ASCII heading or -n sets none. The
// result refers to `named` rather than copying it, so `named` must outlive it.
InputEncoding InputEncodingUnder(const Encoding& named, std::string_view heading, bool given) {
  const bool nonAscii = given && HasNonAscii(heading);
  return {.encoding = named,
          .mustBeChecked = nonAscii,
          .mustNotBeUtf8 = nonAscii && named.name != kUtf8,
          .mustNotReadAsUtf8 = nonAscii && named.characters != ByteCharacters::kSingle};
}

void Utf8Look::Feed(std::string_view piece) {
  // Once a piece has broken UTF-8 the answer is settled, and later pieces are not even looked at.
  if (!utf8_) return;
  utf8_ = check_.Feed(piece);
  // Of valid UTF-8, each byte from 0xC0 on begins a character.
  for (const char c : piece)
    if (static_cast<unsigned char>(c) >= 0xC0) ++multiByte_;
}

// ASCII alone never counts as UTF-8 here, since it tells nothing apart.
bool Utf8Look::ReadsAsUtf8(bool ended, bool refused) const {
  if (!utf8_ || multiByte_ == 0) return false;
  // Only at the input's end is a character left half done a fault; before that the next piece may
  // complete it.
  if (ended) return check_.Finish();
  // With three such characters seen and more input to come the answer is still no, unless the
  // input is refused anyway; from the eighth on it is yes.
  return refused || multiByte_ >= kEnough;
}

std::string ReadsAsUtf8Message(const Encoding& encoding) {
  return "reads as UTF-8, but --encoding is " + std::string(encoding.name) +
         "; name the input's encoding with --encoding utf-8";
}

// The guess needs the text's first bytes, not those around `offset`, because it looks for marks
// and for NULs by their place in each unit. Without a guess the plain message stands alone.
std::string NulMessage(std::uint64_t offset, std::string_view start) {
  std::string message = "not a text file: NUL byte at offset " + std::to_string(offset);
  const std::string wide(WideEncoding(start));
  if (wide.empty()) return message;
  // The command may come back empty, so each hint below also has a wording without it.
  const std::string command = ToUtf8Command(wide);
  if (wide == "UTF-32")
    return message + "; it looks like UTF-32, which this program does not read: " +
           (command.empty() ? "save it as UTF-8 or UTF-16" : "convert it (" + command + ")");
  const std::string option = wide == "UTF-16LE" ? "--encoding utf-16le" : "--encoding utf-16be";
  message += "; it looks like " + wide + " without a byte order mark: name it with " + option;
  if (!command.empty()) message += ", or convert it (" + command + ")";
  return message;
}

// Ask only once the decoder has found a fault: the default case words anything that is neither a
// NUL nor an odd length as a lone surrogate.
std::string Utf16FaultMessage(const Utf16Decoder& decoder, std::string_view name) {
  const std::string offset = std::to_string(decoder.BadOffset());
  switch (decoder.WhatFault()) {
    case Utf16Decoder::Fault::kNul:
      return "not a text file: NUL character at offset " + offset;
    case Utf16Decoder::Fault::kOddLength:
      return "not " + std::string(name) + ": it ends with half a character, the byte at offset " +
             offset;
    default:
      return "not " + std::string(name) + " at offset " + offset +
             ": half of a character beyond U+FFFF (a surrogate) without the other";
  }
}

std::string NotInEncodingMessage(const Encoding& encoding, std::uint64_t offset,
                                 std::string_view stray) {
  // Only under utf-8 is another encoding suggested. Stray bytes C4 E3 pair up and suggest gbk; E9
  // 20 do not, as 20 is below 40, and suggest cp1252.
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
  // The offset counts from after the mark, which the caller has cut off, so its 3 bytes are added
  // back: a bad byte at 5 of `text` is at 8 in the file.
  std::uint64_t bad = 0;
  if (!IsUtf8(text, bad))
    throw RunError(path, "not UTF-8 at offset " + std::to_string(bad + (marked ? 3 : 0)) +
                             (marked ? ", though it starts with a UTF-8 byte order mark"
                                     : "; name its encoding with --encoding, such as "
                                       "--encoding gbk"));
}

// A heading file without a mark under another encoding than UTF-8.
void CheckHeadingFileIn(const std::string& path, std::string_view text, const Encoding& encoding) {
  // ASCII is valid UTF-8 too, so without the HasNonAscii test every plain ASCII heading would be
  // refused here.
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

// An encoding of bytes other than UTF-8, which UTF-8 is converted into.
bool IsByteEncoding(const Encoding& encoding) {
  // UTF-16 is left out because a heading for it stays UTF-8 in memory, as the rows do.
  return encoding.name != kUtf8 && !IsUtf16(encoding);
}

}  // namespace

std::optional<ByteOrder> HeadingFileOrder(const std::string& path, std::string_view bytes,
                                          const Encoding& encoding) {
  const Mark mark = MarkAtStart(bytes);
  // A mark outranks --encoding. UTF-8's mark gives no order, so a file with it is read as UTF-8
  // even under utf-16le.
  if (mark != Mark::kNone) return Utf16OrderOf(mark);
  switch (encoding.utf16) {
    case Utf16::kLittleEndian:
      return ByteOrder::kLittleEndian;
    case Utf16::kBigEndian:
      return ByteOrder::kBigEndian;
    case Utf16::kByMark:
      throw RunError(path,
                     "has no byte order mark, which --encoding utf-16 reads the byte order from; "
                     "name the order with --encoding utf-16le or --encoding utf-16be");
    case Utf16::kNo:
      break;
  }
  return std::nullopt;
}

namespace {

// A heading file's UTF-16 read as UTF-8, without its mark.
std::string HeadingFileFromUtf16(const std::string& path, std::string_view bytes, ByteOrder order,
                                 bool marked) {
  Utf16Decoder decoder(order);
  // The decoder writes through a bare pointer, so the string first gets the largest size the text
  // can take and is then cut to where Feed stopped.
  std::string text(Utf16Decoder::MaxUtf8Size(bytes.size()), '\0');
  text.resize(static_cast<std::size_t>(decoder.Feed(bytes, text.data()) - text.data()));
  if (!decoder.Finish()) throw RunError(path, Utf16FaultMessage(decoder, Utf16Name(order)));
  // The mark was decoded with the rest, so it is now UTF-8's three bytes, whatever two bytes it
  // had in the file.
  return marked ? text.substr(kBom.size()) : text;
}

}  // namespace

// Under gbk, a file without a mark is checked as gbk and kept as it is, while one marked UTF-8 or
// UTF-16 comes back as UTF-8 with `toConvert` set. Under utf-8 or UTF-16 nothing is left to
// convert.
HeadingFileText CheckHeadingFile(const std::string& path, std::string_view bytes,
                                 const Encoding& encoding) {
  const Mark mark = MarkAtStart(bytes);
  if (const std::optional<ByteOrder> order = HeadingFileOrder(path, bytes, encoding))
    return {.text = HeadingFileFromUtf16(path, bytes, *order, mark != Mark::kNone),
            .toConvert = IsByteEncoding(encoding)};
  const bool marked = mark == Mark::kUtf8;
  std::string_view text = bytes.substr(marked ? kBom.size() : 0);
  if (!marked && IsByteEncoding(encoding)) {
    CheckHeadingFileIn(path, text, encoding);
    return {.text = std::string(text)};
  }
  CheckHeadingFileUtf8(path, text, marked);
  return {.text = std::string(text), .toConvert = marked && IsByteEncoding(encoding)};
}

std::string HeadingFileFromUtf8(const std::string& path, std::string_view text,
                                const Encoding& encoding) {
  // The text has passed as UTF-8 by now, so a failed conversion is put down to a character the
  // encoding lacks.
  const std::optional<std::string> converted = FromUtf8(text, encoding);
  if (!converted)
    throw RunError(path,
                   "the heading holds a character " + std::string(encoding.name) + " cannot write");
  return *converted;
}

}  // namespace quelvaro::cli

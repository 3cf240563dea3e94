/*
 * Hands out an input's bytes, as they are or decoded from UTF-16. ReadMark comes first, then
 * ReadAsUtf16 if the input is to be decoded, then Read until it gives 0. What ReadMark took is
 * kept in `start_` and handed out again by ReadBytes, which both ways of reading go through, so
 * neither misses the start.
 */
#include "InputText.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "InputEncoding.h"

namespace quelvaro::cli {

namespace {

using namespace std::string_view_literals;

// The most UTF-16 read at once.
constexpr std::size_t kRawSize = 64 * 1024;

// MarkAtStart picks these by index, so their order matters. The last is there only to be told from
// the one before it, which it begins with; the sv suffix keeps its NULs.
constexpr std::array<std::string_view, 4> kMarks = {"\xEF\xBB\xBF"sv, "\xFE\xFF"sv, "\xFF\xFE"sv,
                                                    "\xFF\xFE\0\0"sv};

}  // namespace

Mark MarkAtStart(std::string_view start) {
  if (start.starts_with(kMarks[0])) return Mark::kUtf8;
  if (start.starts_with(kMarks[1])) return Mark::kUtf16BigEndian;
  if (start.starts_with(kMarks[2]) && !start.starts_with(kMarks[3]))
    return Mark::kUtf16LittleEndian;
  return Mark::kNone;
}

// FF FE is still open, as 00 00 may follow, while FF FE 41 is settled. An empty start is open too.
bool MayBecomeMark(std::string_view start) {
  return std::ranges::any_of(kMarks, [start](std::string_view mark) {
    return start.size() < mark.size() && mark.starts_with(start);
  });
}

std::optional<ByteOrder> Utf16OrderOf(Mark mark) {
  switch (mark) {
    case Mark::kUtf16LittleEndian:
      return ByteOrder::kLittleEndian;
    case Mark::kUtf16BigEndian:
      return ByteOrder::kBigEndian;
    default:
      return std::nullopt;
  }
}

std::string_view Utf16Name(ByteOrder order) {
  return order == ByteOrder::kLittleEndian ? "UTF-16LE" : "UTF-16BE";
}

InputText::InputText(const std::string& path) : path_(path), fd_(OpenInput(path)) {}

Mark InputText::ReadMark() {
  // `got` starts at 1 only to enter the loop; a read of 0 ends it. Another read happens only while
  // at most 3 bytes are held, so `start_` has room.
  for (std::size_t got = 1;
       got > 0 && (startSize_ == 0 || MayBecomeMark(std::string_view(start_, startSize_)));
       startSize_ += got)
    got = ReadSome(fd_.Get(), start_ + startSize_, sizeof start_ - startSize_, path_);
  return MarkAtStart(std::string_view(start_, startSize_));
}

// Call it before the first Read: bytes already handed out would never reach the decoder.
void InputText::ReadAsUtf16(ByteOrder order, bool asUnits) {
  decoder_.emplace(order);
  order_ = order;
  asUnits_ = asUnits;
  raw_ = std::make_unique<char[]>(kRawSize);
}

std::size_t InputText::Read(char* to, std::size_t size) {
  if (failure_) throw *failure_;
  return decoder_ ? ReadUtf16(to, size) : ReadBytes(to, size);
}

std::size_t InputText::ReadBytes(char* to, std::size_t size) {
  if (startAt_ < startSize_) {
    const std::size_t given = std::min(size, startSize_ - startAt_);
    std::memcpy(to, start_ + startAt_, given);
    startAt_ += given;
    return given;
  }
  return ReadSome(fd_.Get(), to, size, path_);
}

// Reads on until some text comes (a read of one byte gives none), the input
// ends, or a fault is found.
std::size_t InputText::ReadUtf16(char* to, std::size_t size) {
  // Units take a byte more than their bytes at most, and a unit of their
  // own (Utf16Decoder::MaxUnits).
  const std::size_t rawSize =
      std::min(kRawSize, asUnits_ ? size - 4 : Utf16Decoder::MaxPieceFor(size));
  // One byte of a two-byte unit makes no text, and returning 0 for it would look like the input's
  // end, so the loop reads on.
  for (;;) {
    const std::size_t got = ReadBytes(raw_.get(), rawSize);
    const std::size_t made = asUnits_ ? FeedUnits(std::string_view(raw_.get(), got), to)
                                      : FeedUtf8(std::string_view(raw_.get(), got), to);
    // Half a character is a fault only at the end, which is why Finish is asked there and Failed
    // before it.
    if (got == 0 ? !decoder_->Finish() : decoder_->Failed()) {
      failure_ = Utf16Failure();
      if (made == 0) throw *failure_;
    }
    if (made > 0 || got == 0) return made;
  }
}

std::size_t InputText::FeedUtf8(std::string_view raw, char* to) {
  return static_cast<std::size_t>(decoder_->Feed(raw, to) - to);
}

std::size_t InputText::FeedUnits(std::string_view raw, char* to) {
  auto* const units = reinterpret_cast<char16_t*>(to);
  // Feed's result is counted in units, and callers count bytes: 3 units are 6.
  return static_cast<std::size_t>(decoder_->Feed(raw, units) - units) * sizeof(char16_t);
}

RunError InputText::Utf16Failure() const {
  return RunError(DisplayName(path_), Utf16FaultMessage(*decoder_, Utf16Name(*order_)));
}

}  // namespace quelvaro::cli

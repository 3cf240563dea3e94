// UTF-16 text as bytes, in either byte order, read into UTF-8 or into the
// machine's UTF-16 units, and written from UTF-8, a piece at a time however
// the pieces are cut: the command line interleaves plain lines as units and
// the rest in UTF-8, reading and writing UTF-16 at its edges.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quelvaro {

enum class ByteOrder { kLittleEndian, kBigEndian };

// The order the machine holds UTF-16 units in.
inline constexpr ByteOrder kMachineOrder =
    std::endian::native == std::endian::little ? ByteOrder::kLittleEndian : ByteOrder::kBigEndian;

// Reads UTF-16 bytes and writes their characters as UTF-8, or as UTF-16
// units in the machine's byte order. A text holds no NUL character, and
// every surrogate is one of a pair; the first unit that breaks this, or a
// byte left over at the end, is a fault.
class Utf16Decoder {
 public:
  enum class Fault { kNone, kNul, kUnpairedSurrogate, kOddLength };

  explicit Utf16Decoder(ByteOrder order) : order_(order) {}

  // The room the UTF-8 of a piece of `size` bytes needs, with what pieces
  // before it left unfinished: three bytes a unit, a byte more for a pair
  // completed, and one that three bytes stored as four may write over.
  static constexpr std::size_t MaxUtf8Size(std::size_t size) { return (size + 1) / 2 * 3 + 2; }

  // The most bytes of UTF-16 whose UTF-8 surely fits into `room` bytes.
  static constexpr std::size_t MaxPieceFor(std::size_t room) { return (room - 2) / 3 * 2; }

  // Writes the UTF-8 of `bytes` from `out` on, which has room for
  // MaxUtf8Size(bytes.size()), and returns where it ends. A character cut at
  // the end of the piece waits for the next one. At a fault it stops before
  // the character that holds it: Failed() then tells, and nothing more is
  // read.
  char* Feed(std::string_view bytes, char* out);

  // The room the units of a piece of `size` bytes need: a unit for each two
  // bytes, one completed with a byte of the piece before, and a high
  // surrogate held back from it.
  static constexpr std::size_t MaxUnits(std::size_t size) { return size / 2 + 2; }

  // As Feed, the units written as they are, in the machine's byte order,
  // into room for MaxUnits(bytes.size()): what is checked to be text is
  // taken as it is.
  char16_t* Feed(std::string_view bytes, char16_t* out);

  // At the end of the text: false when it ended inside a character (a byte
  // or a surrogate left over), or failed before.
  bool Finish();

  bool Failed() const { return fault_ != Fault::kNone; }
  Fault WhatFault() const { return fault_; }
  // Where the unit at fault starts, in bytes from the start of the text.
  std::uint64_t BadOffset() const { return badOffset_; }

 private:
  template <class Unit>
  Unit* FeedInto(std::string_view bytes, Unit* out);
  void Fail(Fault fault, std::uint64_t offset);

  ByteOrder order_;
  std::uint64_t offset_ = 0;    // of the next byte fed
  int pendingByte_ = -1;        // the first byte of a unit cut by the piece's end
  std::uint16_t highHalf_ = 0;  // a high surrogate waiting for its low one
  std::uint64_t highOffset_ = 0;
  Fault fault_ = Fault::kNone;
  std::uint64_t badOffset_ = 0;
};

// Reads UTF-8, cut anywhere, and writes its characters as UTF-16 bytes. The
// text is the program's own, always UTF-8; a byte that starts no character
// all the same is written as U+FFFD.
class Utf16Encoder {
 public:
  explicit Utf16Encoder(ByteOrder order) : order_(order) {}

  // The most UTF-16 bytes a piece of `size` bytes of UTF-8 gives, with a
  // character cut by the piece before.
  static constexpr std::size_t MaxUtf16Size(std::size_t size) { return 2 * size + 8; }

  // Writes the UTF-16 of `utf8` from `out` on, which has room for
  // MaxUtf16Size(utf8.size()), and returns where it ends. A character cut at
  // the end of the piece waits for the next one.
  char* Feed(std::string_view utf8, char* out);

  ByteOrder Order() const { return order_; }

 private:
  char* FeedCut(std::string_view& utf8, char* out);

  ByteOrder order_;
  char cut_[4] = {};
  std::size_t cutSize_ = 0;  // bytes of a character cut by the last piece's end
};

// `utf8`, the program's own text, as UTF-16 in the machine's byte order.
std::u16string ToUtf16(std::string_view utf8);

}  // namespace quelvaro

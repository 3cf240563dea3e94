#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Utf16.h"

namespace quelvaro {
namespace {

// Texts as code points: each written out by hand below, as UTF-16 units and
// as UTF-8, for the converters to agree with.
std::u32string Sample(std::size_t fillerUnits) {
  std::u32string text(fillerUnits, U'x');
  text += U"a\t中文\r\n\u00E9\u07FF\u0800\uD7FF\uE000\uFEFF\uFFFF";
  text += U"\U00010000\U00020BB7😀\U0010FFFF";
  text += U"姓名,工资\r\n";
  return text;
}

std::string Utf16Of(const std::u32string& text, ByteOrder order) {
  std::string bytes;
  const auto put = [&](char32_t unit) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    bytes += order == ByteOrder::kLittleEndian ? std::string{low, high} : std::string{high, low};
  };
  for (const char32_t c : text) {
    if (c < 0x10000) {
      put(c);
    } else {
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return bytes;
}

std::string Utf8Of(const std::u32string& text) {
  std::string bytes;
  for (const char32_t c : text) {
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (c < 0x800) {
      bytes += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
      bytes += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      bytes += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
                static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
  }
  return bytes;
}

struct Decoded {
  std::string utf8;
  bool whole;
  Utf16Decoder::Fault fault;
  std::uint64_t badOffset;
};

// Room for each piece's output, the most it may take and no more, so that
// the sanitizers see a write beyond it.
template <class Unit>
std::basic_string<Unit> Room(std::size_t size) {
  if constexpr (sizeof(Unit) == 1)
    return std::basic_string<Unit>(Utf16Decoder::MaxUtf8Size(size), Unit{});
  else
    return std::basic_string<Unit>(Utf16Decoder::MaxUnits(size), Unit{});
}

// Into UTF-8 (Unit char) or the machine's UTF-16 units (char16_t).
template <class Unit>
std::basic_string<Unit> DecodeInPieces(const std::string& bytes, ByteOrder order, std::size_t piece,
                                       Decoded& end) {
  Utf16Decoder decoder(order);
  std::basic_string<Unit> text;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::string_view part = std::string_view(bytes).substr(at, piece);
    std::basic_string<Unit> out = Room<Unit>(part.size());
    out.resize(static_cast<std::size_t>(decoder.Feed(part, out.data()) - out.data()));
    text += out;
  }
  end.whole = decoder.Finish();
  end.fault = decoder.WhatFault();
  end.badOffset = decoder.BadOffset();
  return text;
}

Decoded DecodeInPieces(const std::string& bytes, ByteOrder order, std::size_t piece) {
  Decoded decoded;
  decoded.utf8 = DecodeInPieces<char>(bytes, order, piece, decoded);
  return decoded;
}

// Read as units, the same text as UTF-8, and the same fault where the
// UTF-8 reading has one.
void ExpectUnitsAlike(const std::string& bytes, ByteOrder order, std::size_t piece,
                      const Decoded& asUtf8, const testing::Message& where) {
  Decoded asUnits;
  const std::u16string units = DecodeInPieces<char16_t>(bytes, order, piece, asUnits);
  EXPECT_EQ(units, ToUtf16(asUtf8.utf8)) << where;
  EXPECT_EQ(asUnits.whole, asUtf8.whole) << where;
  EXPECT_EQ(asUnits.fault, asUtf8.fault) << where;
  EXPECT_EQ(asUnits.badOffset, asUtf8.badOffset) << where;
}

std::string EncodeInPieces(const std::string& utf8, ByteOrder order, std::size_t piece) {
  Utf16Encoder encoder(order);
  std::string bytes;
  for (std::size_t at = 0; at < utf8.size(); at += piece) {
    const std::string_view part = std::string_view(utf8).substr(at, piece);
    std::string out(Utf16Encoder::MaxUtf16Size(part.size()), '\0');
    out.resize(static_cast<std::size_t>(encoder.Feed(part, out.data()) - out.data()));
    bytes += out;
  }
  return bytes;
}

const ByteOrder kOrders[] = {ByteOrder::kLittleEndian, ByteOrder::kBigEndian};
const std::size_t kPieces[] = {1, 2, 3, 7, 9, 64 * 1024};

// Every character class in both orders, after fillers of every length that
// moves it across the four or eight units read at a time, cut anywhere, read
// as UTF-8 and as units.
TEST(Utf16Test, DecodesAndEncodesEveryKindOfCharacterWhereverThePiecesFall) {
  for (const ByteOrder order : kOrders)
    for (std::size_t filler = 0; filler < 17; ++filler) {
      const std::u32string text = Sample(filler);
      const std::string utf16 = Utf16Of(text, order);
      const std::string utf8 = Utf8Of(text);
      for (const std::size_t piece : kPieces) {
        const auto where = testing::Message() << "filler " << filler << ", pieces of " << piece
                                              << (order == ByteOrder::kBigEndian ? ", BE" : ", LE");
        const Decoded decoded = DecodeInPieces(utf16, order, piece);
        EXPECT_TRUE(decoded.whole) << where;
        EXPECT_EQ(decoded.utf8, utf8) << where;
        ExpectUnitsAlike(utf16, order, piece, decoded, where);
        EXPECT_EQ(EncodeInPieces(utf8, order, piece), utf16) << where;
      }
    }
}

// What is not text: the UTF-8 or units before the fault are given, and
// where the fault's unit starts.
TEST(Utf16Test, StopsAtTheFirstUnitThatIsNoText) {
  struct Case {
    std::u16string units;
    bool oddByte;  // one byte more at the end
    Utf16Decoder::Fault fault;
    std::size_t unitAt;  // where the fault is, in units
    std::string before;  // the UTF-8 given before it
  };
  using Fault = Utf16Decoder::Fault;
  const Case cases[] = {
      {std::u16string(u"abcdefgh\0", 9), false, Fault::kNul, 8, "abcdefgh"},
      {std::u16string(u"ab\0cd", 5), false, Fault::kNul, 2, "ab"},
      {std::u16string(u"abcdefg\0ijklmnopq", 17), false, Fault::kNul, 7, "abcdefg"},
      {u"abcdefghijklmno\xDC00q", false, Fault::kUnpairedSurrogate, 15, "abcdefghijklmno"},
      {u"abcdefghijklmnop\xD800", false, Fault::kUnpairedSurrogate, 16, "abcdefghijklmnop"},
      {{0xD800, u'a'}, false, Fault::kUnpairedSurrogate, 0, ""},
      {{u'x', 0xDC00}, false, Fault::kUnpairedSurrogate, 1, "x"},
      {{0xD800, 0xD800, 0xDC00}, false, Fault::kUnpairedSurrogate, 0, ""},
      {{u'中', 0xD83D}, false, Fault::kUnpairedSurrogate, 1, "中"},
      {u"ab", true, Fault::kOddLength, 2, "ab"},
      {u"", true, Fault::kOddLength, 0, ""},
  };
  for (const Case& c : cases)
    for (const ByteOrder order : kOrders) {
      std::u32string text(c.units.begin(), c.units.end());
      // The unit test's own writer takes surrogates as units.
      std::string bytes = Utf16Of(text, order);
      if (c.oddByte) bytes += 'z';
      for (const std::size_t piece : kPieces) {
        const auto where = testing::Message()
                           << testing::PrintToString(bytes) << " in pieces of " << piece;
        const Decoded decoded = DecodeInPieces(bytes, order, piece);
        EXPECT_FALSE(decoded.whole) << where;
        EXPECT_EQ(decoded.fault, c.fault) << where;
        EXPECT_EQ(decoded.badOffset, 2 * c.unitAt) << where;
        EXPECT_EQ(decoded.utf8, c.before) << where;
        ExpectUnitsAlike(bytes, order, piece, decoded, where);
      }
    }
}

// UTF-8 that is not (never made by the program) comes out as U+FFFD rather
// than as something else.
TEST(Utf16Test, WritesAByteThatStartsNoCharacterAsAReplacement) {
  const std::string utf8 =
      "a\xFF"
      "b\xE4\xB8"
      "c";
  const std::u32string expected = U"a\uFFFDb\uFFFDc";
  for (const std::size_t piece : kPieces)
    EXPECT_EQ(EncodeInPieces(utf8, ByteOrder::kLittleEndian, piece),
              Utf16Of(expected, ByteOrder::kLittleEndian))
        << "pieces of " << piece;
}

}  // namespace
}  // namespace quelvaro

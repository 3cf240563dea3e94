#include "Utf16.h"

#include <bit>
#include <cstring>

#include "Utf16Kernels.h"

namespace quelvaro {

namespace {

bool IsHighSurrogate(std::uint16_t unit) { return (unit & 0xFC00) == 0xD800; }
bool IsLowSurrogate(std::uint16_t unit) { return (unit & 0xFC00) == 0xDC00; }

std::uint16_t UnitAt(const unsigned char* p, ByteOrder order) {
  return order == ByteOrder::kLittleEndian ? static_cast<std::uint16_t>(p[0] | p[1] << 8)
                                           : static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

char* PutUtf8(char32_t c, char* out) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | c >> 6);
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | c >> 12);
    *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | c >> 18);
    *out++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

char* PutUnit(std::uint16_t unit, ByteOrder order, char* out) {
  const auto low = static_cast<char>(unit & 0xFF);
  const auto high = static_cast<char>(unit >> 8);
  out[0] = order == ByteOrder::kLittleEndian ? low : high;
  out[1] = order == ByteOrder::kLittleEndian ? high : low;
  return out + 2;
}

char* PutUtf16(char32_t c, ByteOrder order, char* out) {
  if (c < 0x10000) return PutUnit(static_cast<std::uint16_t>(c), order, out);
  c -= 0x10000;
  out = PutUnit(static_cast<std::uint16_t>(0xD800 | c >> 10), order, out);
  return PutUnit(static_cast<std::uint16_t>(0xDC00 | (c & 0x3FF)), order, out);
}

constexpr bool kLittleEndianMachine = std::endian::native == std::endian::little;

std::uint32_t ByteSwapped(std::uint32_t word) {
  return word >> 24 | (word >> 8 & 0xFF00) | (word << 8 & 0xFF0000) | word << 24;
}

// How many of the four units, as the machine reads 8 bytes of little-endian
// UTF-16, are ASCII other than NUL before the first that is not: the lowest
// unit with a bit set in the mask, which shows each unit of 0x80 and above
// and each NUL (the borrow of a NUL may mark units after it, never before).
int LeadingAsciiUnits(std::uint64_t units) {
  constexpr std::uint64_t kOnes = 0x0001000100010001;
  constexpr std::uint64_t kHighBits = 0x8000800080008000;
  const std::uint64_t stops = (units & 0xFF80FF80FF80FF80) | ((units - kOnes) & ~units & kHighBits);
  return stops == 0 ? 4 : std::countr_zero(stops) / 16;
}

// The low bytes of four units, in four bytes.
std::uint32_t LowBytes(std::uint64_t units) {
  std::uint64_t bytes = (units | units >> 8) & 0x00FF00FF00FF00FF;
  bytes = (bytes | bytes >> 8) & 0x0000FFFF0000FFFF;
  return static_cast<std::uint32_t>(bytes | bytes >> 16);
}

// How many of 8 bytes, as the machine reads them, are ASCII before the
// first that is not.
int LeadingAsciiBytes(std::uint64_t bytes) {
  const std::uint64_t stops = bytes & 0x8080808080808080;
  return stops == 0 ? 8 : std::countr_zero(stops) / 8;
}

// Four bytes as four little-endian units, in 8 bytes.
std::uint64_t Widened(std::uint32_t four) {
  std::uint64_t units = (static_cast<std::uint64_t>(four) << 16 | four) & 0x0000FFFF0000FFFF;
  return (units << 8 | units) & 0x00FF00FF00FF00FF;
}

// How many bytes the UTF-8 character that starts with `lead` has; 0 when
// `lead` starts none.
std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

constexpr char32_t kReplacement = 0xFFFD;

template <ByteOrder order>
std::uint16_t Unit(const unsigned char* p) {
  return order == ByteOrder::kLittleEndian ? static_cast<std::uint16_t>(p[0] | p[1] << 8)
                                           : static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// Eight bytes of UTF-16 in `order` as the machine's four units.
template <ByteOrder order>
std::uint64_t FourUnits(const unsigned char* p) {
  std::uint64_t units;
  std::memcpy(&units, p, 8);
  if (order == ByteOrder::kBigEndian)
    units = (units & 0x00FF00FF00FF00FF) << 8 | (units >> 8 & 0x00FF00FF00FF00FF);
  return units;
}

// The bulk of a piece, the units that need no look beyond the piece: the
// whole units of [p, last) written as UTF-8 while they are text. Returns
// where it stopped: at the end, at a unit that is no text, or at a high
// surrogate whose low one is not within the piece. Mostly text of ASCII and
// of the Basic Multilingual Plane, a unit at a time, ASCII eight at a time.
template <ByteOrder order>
const unsigned char* DecodeUnits(const unsigned char* p, const unsigned char* last, char*& out) {
  char* o = out;
  const bool vectors = kernels::HasSsse3();
  while (last - p >= 2) {
    if (vectors && last - p >= 24) {
      const auto* const q = reinterpret_cast<const unsigned char*>(kernels::DecodeUtf16Ssse3(
          reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(last), o,
          order == ByteOrder::kBigEndian));
      if (q != p) {
        p = q;
        continue;
      }
    }
    const std::uint16_t unit = Unit<order>(p);
    if (unit < 0x80) {
      if (unit == 0) break;
      if (kLittleEndianMachine && last - p >= 8) {
        // ASCII is copied four units at a time, however many of them are,
        // and the output goes on after those that are.
        const std::uint64_t units = FourUnits<order>(p);
        const int ascii = LeadingAsciiUnits(units);
        const std::uint32_t bytes = LowBytes(units);
        std::memcpy(o, &bytes, 4);
        o += ascii;
        p += 2 * ascii;
      } else {
        *o++ = static_cast<char>(unit);
        p += 2;
      }
    } else if (unit < 0x800) {
      o[0] = static_cast<char>(0xC0 | unit >> 6);
      o[1] = static_cast<char>(0x80 | (unit & 0x3F));
      o += 2;
      p += 2;
    } else if ((unit & 0xF800) != 0xD800) {
      // Three bytes, stored as four: the fourth is written over next.
      std::uint32_t bytes =
          (0xE0u | unit >> 12) | (0x80u | (unit >> 6 & 0x3F)) << 8 | (0x80u | (unit & 0x3F)) << 16;
      if (!kLittleEndianMachine) bytes = ByteSwapped(bytes);
      std::memcpy(o, &bytes, 4);
      o += 3;
      p += 2;
    } else {
      if (!IsHighSurrogate(unit) || last - p < 4) break;
      const std::uint16_t second = Unit<order>(p + 2);
      if (!IsLowSurrogate(second)) break;
      o = PutUtf8(0x10000 + ((unit - 0xD800u) << 10) + (second - 0xDC00u), o);
      p += 4;
    }
  }
  out = o;
  return p;
}

// Whether any of four units, as the machine holds them, is NUL or a
// surrogate: a lane of zero in them, or in their high five bits against a
// surrogate's.
bool HasNulOrSurrogate(std::uint64_t units) {
  constexpr std::uint64_t kOnes = 0x0001000100010001;
  constexpr std::uint64_t kHighBits = 0x8000800080008000;
  const auto anyZero = [](std::uint64_t lanes) { return (lanes - kOnes) & ~lanes & kHighBits; };
  return (anyZero(units) | anyZero((units & 0xF800F800F800F800) ^ 0xD800D800D800D800)) != 0;
}

// As DecodeUnits, the units written as they are: eight at a time while
// none is NUL or a surrogate, a pair at once when it is whole in the piece.
template <ByteOrder order>
const unsigned char* CopyUnits(const unsigned char* p, const unsigned char* last, char16_t*& out) {
  char16_t* o = out;
  while (last - p >= 2) {
    if (kLittleEndianMachine && last - p >= 16) {
      const std::uint64_t units[2] = {FourUnits<order>(p), FourUnits<order>(p + 8)};
      if (!HasNulOrSurrogate(units[0]) && !HasNulOrSurrogate(units[1])) {
        std::memcpy(o, units, 16);
        o += 8;
        p += 16;
        continue;
      }
    }
    const std::uint16_t unit = Unit<order>(p);
    if (unit == 0) break;
    if ((unit & 0xF800) == 0xD800) {
      if (!IsHighSurrogate(unit) || last - p < 4) break;
      const std::uint16_t second = Unit<order>(p + 2);
      if (!IsLowSurrogate(second)) break;
      *o++ = unit;
      *o++ = second;
      p += 4;
      continue;
    }
    *o++ = unit;
    p += 2;
  }
  out = o;
  return p;
}

// The bulk of a piece, as UTF-8 or as units.
template <ByteOrder order>
const unsigned char* TakeUnits(const unsigned char* p, const unsigned char* last, char*& out) {
  return DecodeUnits<order>(p, last, out);
}
template <ByteOrder order>
const unsigned char* TakeUnits(const unsigned char* p, const unsigned char* last, char16_t*& out) {
  return CopyUnits<order>(p, last, out);
}

char* PutCharacter(char32_t c, char* out) { return PutUtf8(c, out); }

char16_t* PutCharacter(char32_t c, char16_t* out) {
  if (c < 0x10000) {
    *out = static_cast<char16_t>(c);
    return out + 1;
  }
  c -= 0x10000;
  out[0] = static_cast<char16_t>(0xD800 | c >> 10);
  out[1] = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
  return out + 2;
}

// The length of a character of two or three bytes, by the high half of its
// first byte; 0 for any other byte, which the loop leaves to the careful one.
constexpr std::uint8_t kLengthByHighHalf[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 0};
// By that length, the bits of the first four bytes, as the machine reads
// them, that tell that the bytes after the first continue the character,
// and what they must be; never what they are for length 0.
constexpr std::uint32_t kContinuationBits[4] = {0, 0, 0xC0E0, 0xC0C0F0};
constexpr std::uint32_t kContinuations[4] = {1, 1, 0x80C0, 0x8080E0};

template <ByteOrder order>
char* PutUnitIn(std::uint16_t unit, char* out) {
  out[order == ByteOrder::kLittleEndian ? 0 : 1] = static_cast<char>(unit & 0xFF);
  out[order == ByteOrder::kLittleEndian ? 1 : 0] = static_cast<char>(unit >> 8);
  return out + 2;
}

// Writes the eight bytes widened to UTF-16 at `out`, which has room for 16,
// and moves `out` on past the ASCII bytes they start with; returns how many
// those are.
template <ByteOrder order>
int WidenAscii(std::uint64_t bytes, char*& out) {
  const int ascii = LeadingAsciiBytes(bytes);
  const int high = order == ByteOrder::kBigEndian ? 8 : 0;
  const std::uint64_t units[2] = {Widened(static_cast<std::uint32_t>(bytes)) << high,
                                  Widened(static_cast<std::uint32_t>(bytes >> 32)) << high};
  std::memcpy(out, units, 16);
  out += 2 * ascii;
  return ascii;
}

// The bulk of a piece: the characters of [p, last) of up to three bytes
// written as UTF-16 while they are whole. Returns where it stopped: at the
// end, at a character of four bytes, one cut by the end, or a byte that
// starts none. ASCII goes eight bytes at a time.
template <ByteOrder order>
const unsigned char* EncodeCharacters(const unsigned char* p, const unsigned char* last,
                                      char*& out) {
  char* o = out;
  // Eight bytes are looked at together while there are: ASCII widened as
  // many as there are, another character told by its first byte, with no
  // branch but whether the bytes it takes continue it.
  while (kLittleEndianMachine && last - p >= 8) {
    std::uint64_t bytes;
    std::memcpy(&bytes, p, 8);
    if ((bytes & 0x80) == 0) {
      p += WidenAscii<order>(bytes, o);
      continue;
    }
    const auto four = static_cast<std::uint32_t>(bytes);
    const unsigned length = kLengthByHighHalf[four >> 4 & 0x0F];
    if ((four & kContinuationBits[length]) != kContinuations[length]) break;
    const std::uint32_t two = (four & 0x1F) << 6 | (four & 0x3F00) >> 8;
    const std::uint32_t three =
        (four & 0x0F) << 12 | (four & 0x3F00) >> 2 | (four & 0x3F0000) >> 16;
    o = PutUnitIn<order>(static_cast<std::uint16_t>(length == 3 ? three : two), o);
    p += length;
  }
  while (p != last) {
    const unsigned lead = *p;
    if (lead < 0x80) {
      if (kLittleEndianMachine && last - p >= 8) {
        // ASCII is widened eight bytes at a time, however many of them are,
        // and the output goes on after those that are.
        std::uint64_t bytes;
        std::memcpy(&bytes, p, 8);
        p += WidenAscii<order>(bytes, o);
      } else {
        o = PutUnitIn<order>(static_cast<std::uint16_t>(lead), o);
        ++p;
      }
    } else if (lead >= 0xC2 && lead < 0xE0) {
      if (last - p < 2 || !IsContinuation(p[1])) break;
      o = PutUnitIn<order>(static_cast<std::uint16_t>((lead & 0x1F) << 6 | (p[1] & 0x3F)), o);
      p += 2;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      if (last - p < 3 || !IsContinuation(p[1]) || !IsContinuation(p[2])) break;
      o = PutUnitIn<order>(
          static_cast<std::uint16_t>((lead & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F)), o);
      p += 3;
    } else {
      break;
    }
  }
  out = o;
  return p;
}

}  // namespace

void Utf16Decoder::Fail(Fault fault, std::uint64_t offset) {
  fault_ = fault;
  badOffset_ = offset;
}

char* Utf16Decoder::Feed(std::string_view bytes, char* out) { return FeedInto(bytes, out); }

char16_t* Utf16Decoder::Feed(std::string_view bytes, char16_t* out) { return FeedInto(bytes, out); }

template <class Unit>
Unit* Utf16Decoder::FeedInto(std::string_view bytes, Unit* out) {
  if (Failed()) return out;
  const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = begin + bytes.size();
  const auto* p = begin;
  const std::uint64_t start = offset_;  // of begin
  offset_ += bytes.size();
  // Where the unit that starts at `at` starts in the text; a unit cut by the
  // piece before started a byte before this one.
  const auto offsetOf = [&](const unsigned char* at) {
    return start + static_cast<std::uint64_t>(at - begin);
  };
  unsigned char joined[2];
  while (p != end) {
    if (pendingByte_ < 0 && highHalf_ == 0) {
      p = order_ == ByteOrder::kLittleEndian ? TakeUnits<ByteOrder::kLittleEndian>(p, end, out)
                                             : TakeUnits<ByteOrder::kBigEndian>(p, end, out);
      if (p == end) break;
    }
    const unsigned char* unitStart = p;
    std::uint64_t unitOffset = 0;
    if (pendingByte_ >= 0) {
      joined[0] = static_cast<unsigned char>(pendingByte_);
      joined[1] = *p++;
      pendingByte_ = -1;
      unitStart = joined;
      unitOffset = start - 1;
    } else if (end - p < 2) {
      pendingByte_ = *p;
      break;
    } else {
      unitOffset = offsetOf(p);
      p += 2;
    }
    const std::uint16_t unit = UnitAt(unitStart, order_);
    if (highHalf_ != 0) {
      if (!IsLowSurrogate(unit)) {
        Fail(Fault::kUnpairedSurrogate, highOffset_);
        return out;
      }
      out = PutCharacter(0x10000 + ((highHalf_ - 0xD800u) << 10) + (unit - 0xDC00u), out);
      highHalf_ = 0;
    } else if (unit == 0) {
      Fail(Fault::kNul, unitOffset);
      return out;
    } else if (IsHighSurrogate(unit)) {
      highHalf_ = unit;
      highOffset_ = unitOffset;
    } else if (IsLowSurrogate(unit)) {
      Fail(Fault::kUnpairedSurrogate, unitOffset);
      return out;
    } else {
      out = PutCharacter(unit, out);
    }
  }
  return out;
}

bool Utf16Decoder::Finish() {
  if (Failed()) return false;
  if (pendingByte_ >= 0)
    Fail(Fault::kOddLength, offset_ - 1);
  else if (highHalf_ != 0)
    Fail(Fault::kUnpairedSurrogate, highOffset_);
  return !Failed();
}

// Completes the character the last piece cut with the start of this one.
char* Utf16Encoder::FeedCut(std::string_view& utf8, char* out) {
  const std::size_t length = Utf8Length(static_cast<unsigned char>(cut_[0]));
  while (cutSize_ < length && !utf8.empty() &&
         IsContinuation(static_cast<unsigned char>(utf8.front()))) {
    cut_[cutSize_++] = utf8.front();
    utf8.remove_prefix(1);
  }
  if (cutSize_ < length && utf8.empty()) return out;  // still cut
  if (cutSize_ < length) {
    out = PutUtf16(kReplacement, order_, out);
  } else {
    char32_t c = static_cast<unsigned char>(cut_[0]) & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
      c = c << 6 | (static_cast<unsigned char>(cut_[i]) & 0x3F);
    out = PutUtf16(c, order_, out);
  }
  cutSize_ = 0;
  return out;
}

char* Utf16Encoder::Feed(std::string_view utf8, char* out) {
  if (cutSize_ > 0) out = FeedCut(utf8, out);
  if (cutSize_ > 0) return out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* const end = p + utf8.size();
  while (p != end) {
    p = order_ == ByteOrder::kLittleEndian ? EncodeCharacters<ByteOrder::kLittleEndian>(p, end, out)
                                           : EncodeCharacters<ByteOrder::kBigEndian>(p, end, out);
    if (p == end) break;
    if (*p < 0x80) {
      out = PutUnit(*p++, order_, out);
      continue;
    }
    const std::size_t length = Utf8Length(*p);
    if (length == 0) {
      out = PutUtf16(kReplacement, order_, out);
      ++p;
      continue;
    }
    std::size_t have = 1;
    while (have < length && p + have != end && IsContinuation(p[have])) ++have;
    if (have < length && p + have == end) {  // cut by the piece's end
      std::memcpy(cut_, p, have);
      cutSize_ = have;
      break;
    }
    if (have < length) {
      out = PutUtf16(kReplacement, order_, out);
      p += have;
      continue;
    }
    char32_t c = *p & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) c = c << 6 | (p[i] & 0x3F);
    out = PutUtf16(c, order_, out);
    p += length;
  }
  return out;
}

std::u16string ToUtf16(std::string_view utf8) {
  std::string bytes(Utf16Encoder::MaxUtf16Size(utf8.size()), '\0');
  const char* const end = Utf16Encoder(kMachineOrder).Feed(utf8, bytes.data());
  std::u16string units(static_cast<std::size_t>(end - bytes.data()) / 2, u'\0');
  std::memcpy(units.data(), bytes.data(), units.size() * 2);
  return units;
}

}  // namespace quelvaro

#include "Utf16.h"

#include <bit>
#include <cstring>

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

// Four units of ASCII other than NUL, as the machine reads 8 bytes of
// little-endian UTF-16: each unit below 0x80, none zero.
bool FourAsciiUnits(std::uint64_t units) {
  constexpr std::uint64_t kOnes = 0x0001000100010001;
  constexpr std::uint64_t kHighBits = 0x8000800080008000;
  const bool ascii = (units & 0xFF80FF80FF80FF80) == 0;
  const bool anyZero = ((units - kOnes) & ~units & kHighBits) != 0;
  return ascii && !anyZero;
}

// Eight bytes of ASCII, as the machine reads them.
bool EightAsciiBytes(std::uint64_t bytes) { return (bytes & 0x8080808080808080) == 0; }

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

}  // namespace

char* Utf16Decoder::Fail(Fault fault, std::uint64_t offset, char* out) {
  fault_ = fault;
  badOffset_ = offset;
  return out;
}

char* Utf16Decoder::Feed(std::string_view bytes, char* out) {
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
      if (kLittleEndianMachine && highHalf_ == 0 && end - p >= 8) {
        std::uint64_t units;
        std::memcpy(&units, p, 8);
        if (order_ == ByteOrder::kBigEndian)
          units = (units & 0x00FF00FF00FF00FF) << 8 | (units >> 8 & 0x00FF00FF00FF00FF);
        if (FourAsciiUnits(units)) {
          for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(units >> (16 * i));
          out += 4;
          p += 8;
          continue;
        }
      }
      unitOffset = offsetOf(p);
      p += 2;
    }
    const std::uint16_t unit = UnitAt(unitStart, order_);
    if (highHalf_ != 0) {
      if (!IsLowSurrogate(unit)) return Fail(Fault::kUnpairedSurrogate, highOffset_, out);
      out = PutUtf8(0x10000 + ((highHalf_ - 0xD800u) << 10) + (unit - 0xDC00u), out);
      highHalf_ = 0;
    } else if (unit == 0) {
      return Fail(Fault::kNul, unitOffset, out);
    } else if (IsHighSurrogate(unit)) {
      highHalf_ = unit;
      highOffset_ = unitOffset;
    } else if (IsLowSurrogate(unit)) {
      return Fail(Fault::kUnpairedSurrogate, unitOffset, out);
    } else {
      out = PutUtf8(unit, out);
    }
  }
  return out;
}

bool Utf16Decoder::Finish() {
  if (Failed()) return false;
  if (pendingByte_ >= 0)
    Fail(Fault::kOddLength, offset_ - 1, nullptr);
  else if (highHalf_ != 0)
    Fail(Fault::kUnpairedSurrogate, highOffset_, nullptr);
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
    if (kLittleEndianMachine && end - p >= 8) {
      std::uint64_t bytes;
      std::memcpy(&bytes, p, 8);
      if (EightAsciiBytes(bytes)) {
        const int low = order_ == ByteOrder::kLittleEndian ? 0 : 1;
        for (int i = 0; i < 8; ++i) {
          out[2 * i + low] = static_cast<char>(bytes >> (8 * i));
          out[2 * i + 1 - low] = 0;
        }
        out += 16;
        p += 8;
        continue;
      }
    }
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

}  // namespace quelvaro

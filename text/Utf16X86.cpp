// UTF-16 read on x86 processors with SSSE3: each unit's UTF-8 is worked out
// in a lane of four bytes, and a byte shuffle (pshufb) moves the bytes it
// takes together. A shuffle for every way four units can fall is worked out
// when the program is built: by the lengths of their UTF-8, one to three
// bytes each.
#include <immintrin.h>

#include <array>
#include <cstdint>

#include "Utf16Kernels.h"

namespace quelvaro::kernels {

namespace {

// A shuffle, with how much of the text it makes.
struct Shuffle {
  alignas(16) std::array<std::uint8_t, 16> bytes;
  std::uint8_t size;
};

constexpr std::uint8_t kZero = 0x80;  // a shuffle's index that gives a zero byte

// Four lanes of four bytes, whose bytes 0, 1 and 2 hold the three bytes of
// a character's UTF-8, into its UTF-8: by one bit a lane whether it is
// ASCII (its last byte only), and by another whether it takes two bytes or
// less (its last two).
constexpr std::array<Shuffle, 256> kLanesToUtf8 = [] {
  std::array<Shuffle, 256> table{};
  for (unsigned key = 0; key < 256; ++key) {
    Shuffle& shuffle = table[key];
    shuffle.bytes.fill(kZero);
    unsigned at = 0;
    for (unsigned lane = 0; lane < 4; ++lane) {
      const bool ascii = key >> lane & 1;
      const bool twoOrLess = key >> (4 + lane) & 1;
      const unsigned length = ascii ? 1 : twoOrLess ? 2 : 3;
      for (unsigned i = 0; i < length; ++i)
        shuffle.bytes[at++] = static_cast<std::uint8_t>(4 * lane + 3 - length + i);
    }
    shuffle.size = static_cast<std::uint8_t>(at);
  }
  return table;
}();

__attribute__((target("ssse3"))) __m128i LoadSsse3(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

__attribute__((target("ssse3"))) __m128i Swapped16Ssse3(__m128i units) {
  return _mm_or_si128(_mm_slli_epi16(units, 8), _mm_srli_epi16(units, 8));
}

// Four units, zero-extended to 32 bits, as UTF-8 at `out`; returns how many
// bytes it takes (16 are written).
__attribute__((target("ssse3"))) unsigned PutUtf8Of4Ssse3(__m128i v, char* out) {
  const __m128i ascii = _mm_cmplt_epi32(v, _mm_set1_epi32(0x80));
  const __m128i twoOrLess = _mm_cmplt_epi32(v, _mm_set1_epi32(0x800));
  const __m128i continuation = _mm_set1_epi32(0x80);
  const __m128i last = _mm_or_si128(
      _mm_and_si128(ascii, v),
      _mm_andnot_si128(ascii, _mm_or_si128(_mm_and_si128(v, _mm_set1_epi32(0x3F)), continuation)));
  const __m128i middle = _mm_or_si128(
      _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 6), _mm_set1_epi32(0x3F)), continuation),
      _mm_and_si128(twoOrLess, _mm_set1_epi32(0x40)));
  const __m128i first = _mm_or_si128(_mm_srli_epi32(v, 12), _mm_set1_epi32(0xE0));
  const __m128i lanes =
      _mm_or_si128(first, _mm_or_si128(_mm_slli_epi32(middle, 8), _mm_slli_epi32(last, 16)));
  const unsigned key = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(ascii))) |
                       static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(twoOrLess))) << 4;
  const Shuffle& shuffle = kLanesToUtf8[key];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_shuffle_epi8(lanes, LoadSsse3(shuffle.bytes.data())));
  return shuffle.size;
}

}  // namespace

__attribute__((target("ssse3"))) const char* DecodeUtf16Ssse3(const char* p, const char* last,
                                                              char*& out, bool bigEndian) {
  char* o = out;
  const __m128i zero = _mm_setzero_si128();
  while (last - p >= 24) {
    __m128i units = LoadSsse3(p);
    if (bigEndian) units = Swapped16Ssse3(units);
    const __m128i nul = _mm_cmpeq_epi16(units, zero);
    const __m128i surrogate = _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(-0x800)),
                                              _mm_set1_epi16(-0x2800));  // 0xD800
    if (_mm_movemask_epi8(_mm_or_si128(nul, surrogate)) != 0) break;
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(-0x80)), zero)) ==
        0xFFFF) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(units, units));
      o += 8;
    } else {
      o += PutUtf8Of4Ssse3(_mm_unpacklo_epi16(units, zero), o);
      o += PutUtf8Of4Ssse3(_mm_unpackhi_epi16(units, zero), o);
    }
    p += 16;
  }
  out = o;
  return p;
}

}  // namespace quelvaro::kernels

// The UTF-8 check on x86 processors, 16 bytes at a time, with SSSE3's table
// lookups. Each byte is judged with the one to three bytes before it: three
// lookups, by the high and low half of the byte before and the high half of
// the byte itself, each give the faults that pair could show, and a fault is
// one that all three give. Whether a byte must continue a character begun two
// or three bytes before is told apart from those lookups, by comparisons.
#include <immintrin.h>

#include "Utf8Kernels.h"

namespace quelvaro::kernels {

namespace {

// The faults a byte and the one after it can show, one bit each.
enum : unsigned char {
  kTooShort = 1 << 0,  // a lead byte without its continuation
  kTooLong = 1 << 1,   // a continuation after an ASCII byte
  kOverlong3 = 1 << 2,
  kTooLarge = 1 << 3,   // past U+10FFFF
  kSurrogate = 1 << 4,  // U+D800 to U+DFFF
  kOverlong2 = 1 << 5,
  kTooLarge1000 = 1 << 6,
  kOverlong4 = 1 << 6,
  kTwoContinuations = 1 << 7,  // a fault unless the second is a character's third or fourth byte
  kCarry = kTooShort | kTooLong | kTwoContinuations,
};

constexpr char C(unsigned value) { return static_cast<char>(value); }

// [first, last) cut back to the start of a character the end may have cut.
const char* BackToCharacterStart(const char* first, const char* last) {
  const auto byteBefore = [&](int n) {
    return last - first >= n ? static_cast<unsigned char>(last[-n]) : 0u;
  };
  if (byteBefore(1) >= 0xC0) return last - 1;
  if (byteBefore(2) >= 0xE0) return last - 2;
  if (byteBefore(3) >= 0xF0) return last - 3;
  return last;
}

}  // namespace

__attribute__((target("ssse3"))) const char* SkipUtf8Ssse3(const char* first, const char* last) {
  // By the high half of the byte before.
  const __m128i firstHigh =
      _mm_setr_epi8(C(kTooLong), C(kTooLong), C(kTooLong), C(kTooLong), C(kTooLong), C(kTooLong),
                    C(kTooLong), C(kTooLong), C(kTwoContinuations), C(kTwoContinuations),
                    C(kTwoContinuations), C(kTwoContinuations), C(kTooShort | kOverlong2),
                    C(kTooShort), C(kTooShort | kOverlong3 | kSurrogate),
                    C(kTooShort | kTooLarge | kTooLarge1000 | kOverlong4));
  // By the low half of the byte before.
  const char large = C(kCarry | kTooLarge | kTooLarge1000);
  const __m128i firstLow = _mm_setr_epi8(
      C(kCarry | kOverlong3 | kOverlong2 | kOverlong4), C(kCarry | kOverlong2), C(kCarry),
      C(kCarry), C(kCarry | kTooLarge), large, large, large, large, large, large, large, large,
      C(kCarry | kTooLarge | kTooLarge1000 | kSurrogate), large, large);
  // By the high half of the byte itself.
  const char continuation89 = C(kTooLong | kOverlong2 | kTwoContinuations);
  const __m128i secondHigh = _mm_setr_epi8(
      C(kTooShort), C(kTooShort), C(kTooShort), C(kTooShort), C(kTooShort), C(kTooShort),
      C(kTooShort), C(kTooShort), C(continuation89 | kOverlong3 | kTooLarge1000 | kOverlong4),
      C(continuation89 | kOverlong3 | kTooLarge), C(continuation89 | kSurrogate | kTooLarge),
      C(continuation89 | kSurrogate | kTooLarge), C(kTooShort), C(kTooShort), C(kTooShort),
      C(kTooShort));
  // A lead byte this close to the block's end leaves its character open.
  const __m128i openAtEnd =
      _mm_setr_epi8(C(0xFF), C(0xFF), C(0xFF), C(0xFF), C(0xFF), C(0xFF), C(0xFF), C(0xFF), C(0xFF),
                    C(0xFF), C(0xFF), C(0xFF), C(0xFF), C(0xF0 - 1), C(0xE0 - 1), C(0xC0 - 1));
  const __m128i lowHalf = _mm_set1_epi8(0x0F);
  const __m128i topBit = _mm_set1_epi8(C(0x80));
  const __m128i zero = _mm_setzero_si128();

  __m128i before = zero;  // the block before: nothing, as good as ASCII
  __m128i open = zero;    // whether that block ended inside a character
  const char* p = first;
  for (; last - p >= 16; p += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i faults = open;
    if (_mm_movemask_epi8(block) != 0) {
      const __m128i prev1 = _mm_alignr_epi8(block, before, 15);
      const __m128i pairs = _mm_and_si128(
          _mm_and_si128(
              _mm_shuffle_epi8(firstHigh, _mm_and_si128(_mm_srli_epi16(prev1, 4), lowHalf)),
              _mm_shuffle_epi8(firstLow, _mm_and_si128(prev1, lowHalf))),
          _mm_shuffle_epi8(secondHigh, _mm_and_si128(_mm_srli_epi16(block, 4), lowHalf)));
      const __m128i third = _mm_subs_epu8(_mm_alignr_epi8(block, before, 14), _mm_set1_epi8(0x60));
      const __m128i fourth = _mm_subs_epu8(_mm_alignr_epi8(block, before, 13), _mm_set1_epi8(0x70));
      const __m128i mustContinue = _mm_and_si128(_mm_or_si128(third, fourth), topBit);
      faults = _mm_xor_si128(mustContinue, pairs);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(faults, zero)) != 0xFFFF) break;
    open = _mm_subs_epu8(block, openAtEnd);
    before = block;
  }
  return BackToCharacterStart(first, p);
}

}  // namespace quelvaro::kernels

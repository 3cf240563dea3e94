// The UTF-8 check on x86 processors, 16 bytes at a time or 64 (two AVX2 registers), with table
// lookups by the halves of bytes (SSSE3, AVX2). Each byte is judged with the
// one to three bytes before it: three lookups, by the high and low half of
// the byte before and the high half of the byte itself, each give the faults
// that pair could show, and a fault is one that all three give. Whether a byte
// must continue a character begun two or three bytes before is told by
// comparisons, and where that is so, two continuations in a row are right.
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
  kTwoContinuations = 1 << 7,
  kCarry = kTooShort | kTooLong | kTwoContinuations,
  kLarge = kCarry | kTooLarge | kTooLarge1000,
  kContinuation = kTooLong | kOverlong2 | kTwoContinuations,
};

// By the high half of the byte before.
alignas(16) constexpr unsigned char kByFirstHigh[16] = {
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTwoContinuations,
    kTwoContinuations,
    kTwoContinuations,
    kTwoContinuations,
    kTooShort | kOverlong2,
    kTooShort,
    kTooShort | kOverlong3 | kSurrogate,
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
// By the low half of the byte before.
alignas(16) constexpr unsigned char kByFirstLow[16] = {
    kCarry | kOverlong3 | kOverlong2 | kOverlong4,
    kCarry | kOverlong2,
    kCarry,
    kCarry,
    kCarry | kTooLarge,
    kLarge,
    kLarge,
    kLarge,
    kLarge,
    kLarge,
    kLarge,
    kLarge,
    kLarge,
    kLarge | kSurrogate,
    kLarge,
    kLarge};
// By the high half of the byte itself.
alignas(16) constexpr unsigned char kBySecondHigh[16] = {
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kContinuation | kOverlong3 | kTooLarge1000 | kOverlong4,
    kContinuation | kOverlong3 | kTooLarge,
    kContinuation | kSurrogate | kTooLarge,
    kContinuation | kSurrogate | kTooLarge,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort};
// A lead byte this close to a block's end leaves its character open: the
// last three bytes of a block at least these.
alignas(32) constexpr unsigned char kOpenAtEnd[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,     0xFF,     0xFF,    0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,     0xFF,     0xFF,    0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0 - 1, 0xE0 - 1, 0xC0 - 1};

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
  const __m128i byFirstHigh = _mm_load_si128(reinterpret_cast<const __m128i*>(kByFirstHigh));
  const __m128i byFirstLow = _mm_load_si128(reinterpret_cast<const __m128i*>(kByFirstLow));
  const __m128i bySecondHigh = _mm_load_si128(reinterpret_cast<const __m128i*>(kBySecondHigh));
  const __m128i openAtEnd = _mm_load_si128(reinterpret_cast<const __m128i*>(kOpenAtEnd + 16));
  const __m128i lowHalf = _mm_set1_epi8(0x0F);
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
              _mm_shuffle_epi8(byFirstHigh, _mm_and_si128(_mm_srli_epi16(prev1, 4), lowHalf)),
              _mm_shuffle_epi8(byFirstLow, _mm_and_si128(prev1, lowHalf))),
          _mm_shuffle_epi8(bySecondHigh, _mm_and_si128(_mm_srli_epi16(block, 4), lowHalf)));
      const __m128i third = _mm_subs_epu8(_mm_alignr_epi8(block, before, 14), _mm_set1_epi8(0x60));
      const __m128i fourth = _mm_subs_epu8(_mm_alignr_epi8(block, before, 13), _mm_set1_epi8(0x70));
      const __m128i mustContinue =
          _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
      faults = _mm_xor_si128(mustContinue, pairs);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(faults, zero)) != 0xFFFF) break;
    open = _mm_subs_epu8(block, openAtEnd);
    before = block;
  }
  return BackToCharacterStart(first, p);
}

namespace {

// The three tables in both lanes of a register.
struct Avx2Tables {
  __m256i byFirstHigh;
  __m256i byFirstLow;
  __m256i bySecondHigh;
};

__attribute__((target("avx2"))) __m256i BroadcastAvx2(const unsigned char (&table)[16]) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

// The faults of a block of 32 bytes that follows `before`, when the two are
// not both ASCII.
__attribute__((target("avx2"), always_inline)) inline __m256i FaultsAvx2(const Avx2Tables& tables,
                                                                         __m256i block,
                                                                         __m256i before) {
  const __m256i lowHalf = _mm256_set1_epi8(0x0F);
  // The byte alignment works within 128-bit lanes: each lane is joined with
  // the 16 bytes before it.
  const __m256i lanesBefore = _mm256_permute2x128_si256(before, block, 0x21);
  const __m256i prev1 = _mm256_alignr_epi8(block, lanesBefore, 15);
  const __m256i pairs = _mm256_and_si256(
      _mm256_and_si256(_mm256_shuffle_epi8(tables.byFirstHigh,
                                           _mm256_and_si256(_mm256_srli_epi16(prev1, 4), lowHalf)),
                       _mm256_shuffle_epi8(tables.byFirstLow, _mm256_and_si256(prev1, lowHalf))),
      _mm256_shuffle_epi8(tables.bySecondHigh,
                          _mm256_and_si256(_mm256_srli_epi16(block, 4), lowHalf)));
  const __m256i third =
      _mm256_subs_epu8(_mm256_alignr_epi8(block, lanesBefore, 14), _mm256_set1_epi8(0x60));
  const __m256i fourth =
      _mm256_subs_epu8(_mm256_alignr_epi8(block, lanesBefore, 13), _mm256_set1_epi8(0x70));
  const __m256i mustContinue =
      _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
  return _mm256_xor_si256(mustContinue, pairs);
}

}  // namespace

// Two blocks at a time, with one branch for both on whether they are ASCII
// and one on their faults; what is left, and a pair that holds a fault, go
// 16 bytes at a time.
__attribute__((target("avx2"))) const char* SkipUtf8Avx2(const char* first, const char* last) {
  const Avx2Tables tables = {BroadcastAvx2(kByFirstHigh), BroadcastAvx2(kByFirstLow),
                             BroadcastAvx2(kBySecondHigh)};
  const __m256i openAtEnd = _mm256_load_si256(reinterpret_cast<const __m256i*>(kOpenAtEnd));
  const __m256i zero = _mm256_setzero_si256();

  __m256i before = zero;  // the block before: nothing, as good as ASCII
  __m256i open = zero;    // whether that block ended inside a character
  const char* p = first;
  for (; last - p >= 64; p += 64) {
    const __m256i block0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i block1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    __m256i faults = open;
    if (_mm256_movemask_epi8(_mm256_or_si256(block0, block1)) != 0)
      faults =
          _mm256_or_si256(FaultsAvx2(tables, block0, before), FaultsAvx2(tables, block1, block0));
    if (!_mm256_testz_si256(faults, faults)) break;
    open = _mm256_subs_epu8(block1, openAtEnd);
    before = block1;
  }
  return SkipUtf8Ssse3(BackToCharacterStart(first, p), last);
}

}  // namespace quelvaro::kernels

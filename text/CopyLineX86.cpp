// The line copies on x86 processors, 32-bit and 64-bit. Like the scans, every
// kernel is compiled for its own instruction set and chosen when the program
// runs.
#include <immintrin.h>

#include "CopyLineKernels.h"

namespace quelvaro::kernels {

namespace {

// Each register is stored before it is looked at: most of a row is copied
// this way, and the units stored past the break are overwritten by whatever
// is written next.
__attribute__((target("sse2"))) const char* CopyLineSse2(const char* first, const char* last,
                                                         char*& out) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  for (; last - first >= 16; first += 16, out += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)),
                     _mm_cmpeq_epi8(block, nul));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) {
      const int at = __builtin_ctz(mask);
      out += at;
      return first + at;
    }
  }
  return CopyLineScalar(first, last, out);
}

__attribute__((target("sse2"))) const char16_t* CopyLineSse2(const char16_t* first,
                                                             const char16_t* last, char16_t*& out) {
  const __m128i cr = _mm_set1_epi16('\r');
  const __m128i lf = _mm_set1_epi16('\n');
  const __m128i nul = _mm_setzero_si128();
  for (; last - first >= 8; first += 8, out += 8) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(block, cr), _mm_cmpeq_epi16(block, lf)),
                     _mm_cmpeq_epi16(block, nul));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) {
      const int at = __builtin_ctz(mask) / 2;
      out += at;
      return first + at;
    }
  }
  return CopyLineScalar(first, last, out);
}

__attribute__((target("avx2"))) const char* CopyLineAvx2(const char* first, const char* last,
                                                         char*& out) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i nul = _mm256_setzero_si256();
  for (; last - first >= 32; first += 32, out += 32) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), block);
    const __m256i hits =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(block, cr), _mm256_cmpeq_epi8(block, lf)),
                        _mm256_cmpeq_epi8(block, nul));
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(hits));
    if (mask != 0) {
      const int at = __builtin_ctz(mask);
      out += at;
      return first + at;
    }
  }
  return CopyLineSse2(first, last, out);
}

}  // namespace

__attribute__((target("sse2"))) Interleaved<char> InterleaveLinesSse2(
    const char* first, const char* last, const char* heading, std::size_t headingSize,
    bool lfBreaks, char* out, const char* limit) {
  return InterleaveLinesWith(first, last, heading, headingSize, lfBreaks, out, limit, CopyLineSse2);
}

__attribute__((target("sse2"))) Interleaved<char16_t> InterleaveLinesSse2(
    const char16_t* first, const char16_t* last, const char16_t* heading, std::size_t headingSize,
    bool lfBreaks, char16_t* out, const char16_t* limit) {
  return InterleaveLinesWith(first, last, heading, headingSize, lfBreaks, out, limit, CopyLineSse2);
}

__attribute__((target("avx2"))) Interleaved<char> InterleaveLinesAvx2(
    const char* first, const char* last, const char* heading, std::size_t headingSize,
    bool lfBreaks, char* out, const char* limit) {
  return InterleaveLinesWith(first, last, heading, headingSize, lfBreaks, out, limit, CopyLineAvx2);
}

}  // namespace quelvaro::kernels

#include "CopyLine.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quelvaro {

namespace {

template <class CharT>
bool IsBreakOrNul(CharT c) {
  return c == CharT('\r') || c == CharT('\n') || c == CharT('\0');
}

// The units of [first, last) up to the first CR, LF or NUL, copied to out;
// returns where the copy stopped in the source, and moves out past the copy.
template <class CharT>
const CharT* CopyScalar(const CharT* first, const CharT* last, CharT*& out) {
  for (; first != last && !IsBreakOrNul(*first); ++first) *out++ = *first;
  return first;
}

#if defined(__x86_64__)
// Each register is stored before it is looked at: most of a row is copied
// this way, and the units stored past the break are overwritten by whatever
// is written next.
const char* CopySse2(const char* first, const char* last, char*& out) {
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
  return CopyScalar(first, last, out);
}

const char16_t* CopySse2(const char16_t* first, const char16_t* last, char16_t*& out) {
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
  return CopyScalar(first, last, out);
}

__attribute__((target("avx2"))) const char* CopyAvx2(const char* first, const char* last,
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
  return CopySse2(first, last, out);
}
#else
template <class CharT>
const CharT* CopySse2(const CharT* first, const CharT* last, CharT*& out) {
  return CopyScalar(first, last, out);
}
#endif

// The loop over the lines, with the copy of a line given as Copy.
template <class CharT, class Copy>
inline __attribute__((always_inline)) Interleaved<CharT> Interleave(
    const CharT* p, const CharT* last, const CharT* heading, std::size_t headingSize, CharT* out,
    const CharT* limit, Copy copy) {
  constexpr std::size_t kBlock = kHeadingBlockBytes / sizeof(CharT);
  const std::size_t room = headingSize + 2 + kCopyOverrun;
  while (p != last && *p != CharT('\0')) {
    const auto free = static_cast<std::size_t>(limit - out);
    if (free < room || free - room < static_cast<std::size_t>(last - p)) break;
    for (std::size_t i = 0; i < headingSize; i += kBlock)
      std::memcpy(out + i, heading + i, kHeadingBlockBytes);
    out += headingSize;
    p = copy(p, last, out);
    out[0] = CharT('\r');
    out[1] = CharT('\n');
    out += 2;
    if (p != last && *p == CharT('\r')) ++p;
    if (p != last && *p == CharT('\n')) ++p;
  }
  return {p, out};
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) Interleaved<char> InterleaveAvx2(const char* first,
                                                                 const char* last,
                                                                 const char* heading,
                                                                 std::size_t headingSize, char* out,
                                                                 const char* limit) {
  return Interleave(first, last, heading, headingSize, out, limit, CopyAvx2);
}

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#else
bool HaveAvx2() { return false; }
#endif

}  // namespace

Interleaved<char> InterleaveLines(const char* first, const char* last, const char* heading,
                                  std::size_t headingSize, char* out, const char* limit) {
#if defined(__x86_64__)
  if (HaveAvx2()) return InterleaveAvx2(first, last, heading, headingSize, out, limit);
#endif
  return Interleave(first, last, heading, headingSize, out, limit,
                    [](const char* p, const char* end, char*& to) { return CopySse2(p, end, to); });
}

Interleaved<char16_t> InterleaveLines(const char16_t* first, const char16_t* last,
                                      const char16_t* heading, std::size_t headingSize,
                                      char16_t* out, const char16_t* limit) {
  return Interleave(
      first, last, heading, headingSize, out, limit,
      [](const char16_t* p, const char16_t* end, char16_t*& to) { return CopySse2(p, end, to); });
}

}  // namespace quelvaro

#include "Scan.h"

#include <algorithm>

#include "Lines.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quelvaro {

namespace {

template <class CharT>
bool IsBreakOrNul(CharT c) {
  return c == kCR<CharT> || c == kLF<CharT> || c == kNul<CharT>;
}

template <class CharT>
const CharT* FindBreakOrNulScalar(const CharT* first, const CharT* last) {
  return std::find_if(first, last, IsBreakOrNul<CharT>);
}

}  // namespace

// Spreadsheet rows are long runs of cells between breaks, so the scan looks
// at 16 bytes at a time where the processor allows.
const char* FindBreakOrNul(const char* first, const char* last) {
#if defined(__x86_64__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  // Lines are short, so the scan stops every few blocks on a branch the
  // processor cannot foresee; fetching ahead keeps memory streaming meanwhile.
  __builtin_prefetch(first + 2048);
  for (; last - first >= 16; first += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)),
                     _mm_cmpeq_epi8(block, nul));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return first + __builtin_ctz(mask);
  }
#endif
  return FindBreakOrNulScalar(first, last);
}

const char16_t* FindBreakOrNul(const char16_t* first, const char16_t* last) {
#if defined(__x86_64__)
  const __m128i cr = _mm_set1_epi16('\r');
  const __m128i lf = _mm_set1_epi16('\n');
  const __m128i nul = _mm_setzero_si128();
  __builtin_prefetch(first + 1024);
  for (; last - first >= 8; first += 8) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(block, cr), _mm_cmpeq_epi16(block, lf)),
                     _mm_cmpeq_epi16(block, nul));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return first + __builtin_ctz(mask) / 2;
  }
#endif
  return FindBreakOrNulScalar(first, last);
}

namespace {

// Counts [p, last), which holds no NUL; first is where the text starts.
template <class CharT>
void TallyScalar(const CharT* first, const CharT* p, const CharT* last, BreakTally<CharT>& tally) {
  for (; p != last; ++p) {
    const bool lf = *p == kLF<CharT>;
    tally.crs += *p == kCR<CharT>;
    tally.lfs += lf;
    tally.pairs += lf & (p != first && p[-1] == kCR<CharT>);
  }
  tally.end = last;
}

#if defined(__x86_64__)
#define QUELVARO_HAS_AVX2_KERNEL 1

__attribute__((target("avx2"))) __m256i Load(const char* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

__attribute__((target("avx2"))) std::size_t SumBytes(__m256i counts) {
  const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
  return static_cast<std::size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                                  _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
}

// 32 bytes at a time, counted in byte lanes that are emptied before they can
// overflow. A stretch that turns out to hold a NUL is counted again, up to the
// NUL, one byte at a time. p > first, so the byte before p can be read.
__attribute__((target("avx2"))) void TallyAvx2(const char* first, const char* p, const char* last,
                                               BreakTally<char>& tally) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i zero = _mm256_setzero_si256();
  while (last - p >= 32) {
    const auto blocks = std::min<std::ptrdiff_t>((last - p) / 32, 255);
    const char* const stretch = p;
    __m256i crs = zero;
    __m256i lfs = zero;
    __m256i pairs = zero;
    __m256i nuls = zero;
    for (std::ptrdiff_t i = 0; i < blocks; ++i, p += 32) {
      const __m256i block = Load(p);
      const __m256i isLF = _mm256_cmpeq_epi8(block, lf);
      crs = _mm256_sub_epi8(crs, _mm256_cmpeq_epi8(block, cr));
      lfs = _mm256_sub_epi8(lfs, isLF);
      pairs = _mm256_sub_epi8(pairs, _mm256_and_si256(isLF, _mm256_cmpeq_epi8(Load(p - 1), cr)));
      nuls = _mm256_or_si256(nuls, _mm256_cmpeq_epi8(block, zero));
    }
    if (_mm256_movemask_epi8(nuls) != 0) {
      last = std::find(stretch, p, kNul<char>);
      p = stretch;
      break;
    }
    tally.crs += SumBytes(crs);
    tally.lfs += SumBytes(lfs);
    tally.pairs += SumBytes(pairs);
  }
  TallyScalar(first, p, std::find(p, last, kNul<char>), tally);
}
#endif

}  // namespace

bool IsAvailable(TallyKernel kernel) {
  switch (kernel) {
    case TallyKernel::kScalar:
      return true;
#if QUELVARO_HAS_AVX2_KERNEL
    case TallyKernel::kAvx2:
      return __builtin_cpu_supports("avx2");
#endif
    default:
      return false;
  }
}

TallyKernel FastestTallyKernel() {
  static const TallyKernel fastest =
      IsAvailable(TallyKernel::kAvx2) ? TallyKernel::kAvx2 : TallyKernel::kScalar;
  return fastest;
}

BreakTally<char> Tally(const char* first, const char* last, TallyKernel kernel) {
  BreakTally<char> tally;
#if QUELVARO_HAS_AVX2_KERNEL
  if (kernel == TallyKernel::kAvx2 && first != last && *first != kNul<char>) {
    // The kernel reads the byte before each register, so it starts one in.
    TallyScalar(first, first, first + 1, tally);
    TallyAvx2(first, first + 1, last, tally);
    return tally;
  }
#endif
  TallyScalar(first, first, std::find(first, last, kNul<char>), tally);
  return tally;
}

BreakTally<char16_t> Tally(const char16_t* first, const char16_t* last) {
  BreakTally<char16_t> tally;
  TallyScalar(first, first, std::find(first, last, kNul<char16_t>), tally);
  return tally;
}

}  // namespace quelvaro

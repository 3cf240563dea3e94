// The scans on x86 processors, 32-bit and 64-bit. Every vector kernel is
// compiled for its own instruction set and chosen when the program runs, so a
// 32-bit program also starts on processors without SSE2 and AVX2 and uses
// them where they are there.
#include <immintrin.h>

#include <cstdint>

#include "ScanKernels.h"
#include "X86Features.h"

namespace quelvaro {

namespace {

using kernels::kAssumeSse2;

struct Features {
  bool sse2;
  bool ssse3;
  bool avx2;
};

Features ReadFeatures() {
  __builtin_cpu_init();  // this may run before libgcc's own initialiser
  return {kAssumeSse2 || __builtin_cpu_supports("sse2") != 0, __builtin_cpu_supports("ssse3") != 0,
          __builtin_cpu_supports("avx2") != 0};
}

// Until it is read (while other files' initialisers run), the scalar loops do.
const Features features = ReadFeatures();

// The scans below stop at the first CR, LF or NUL, or where less than a
// register is left; the caller's scalar loop finishes the rest.

__attribute__((target("sse2"))) const char* FindBreakOrNulSse2(const char* first,
                                                               const char* last) {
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
  return first;
}

__attribute__((target("sse2"))) const char16_t* FindBreakOrNulSse2(const char16_t* first,
                                                                   const char16_t* last) {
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
  return first;
}

__attribute__((target("avx2"))) __m256i Load(const char* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

__attribute__((target("avx2"))) std::size_t SumBytes(__m256i counts) {
  alignas(32) std::uint64_t sums[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(sums),
                     _mm256_sad_epu8(counts, _mm256_setzero_si256()));
  return static_cast<std::size_t>(sums[0] + sums[1] + sums[2] + sums[3]);
}

}  // namespace

// Spreadsheet rows are long runs of cells between breaks, so the scan looks
// at 16 bytes at a time where the processor allows.
const char* FindBreakOrNul(const char* first, const char* last) {
  if (kAssumeSse2 || features.sse2) first = FindBreakOrNulSse2(first, last);
  return kernels::FindBreakOrNulScalar(first, last);
}

const char16_t* FindBreakOrNul(const char16_t* first, const char16_t* last) {
  if (kAssumeSse2 || features.sse2) first = FindBreakOrNulSse2(first, last);
  return kernels::FindBreakOrNulScalar(first, last);
}

namespace kernels {

bool HasSse2() { return kAssumeSse2 || features.sse2; }

bool HasSsse3() { return features.ssse3; }

bool HasAvx2() { return features.avx2; }

// 32 bytes at a time, counted in byte lanes that are emptied before they can
// overflow. A stretch that turns out to hold a NUL is counted again, up to the
// NUL, one byte at a time.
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

}  // namespace kernels

}  // namespace quelvaro

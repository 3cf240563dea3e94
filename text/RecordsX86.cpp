// The record scans on x86 processors, 32-bit and 64-bit. Like the scans, the
// vector search is compiled for SSE2 and chosen when the program runs.
#include <immintrin.h>

#include <bit>
#include <cstdint>

#include "RecordsKernels.h"
#include "ScanKernels.h"
#include "X86Features.h"

namespace quelvaro::kernels {

namespace {

// Most cells hold no quote, so the search runs a register at a time between
// the few units that matter.
__attribute__((target("sse2"))) const char* FindBreakQuoteOrNulSse2(const char* first,
                                                                    const char* last) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i nul = _mm_setzero_si128();
  for (; last - first >= 16; first += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)),
                     _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, nul)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return first + __builtin_ctz(mask);
  }
  return FindBreakQuoteOrNulScalar(first, last);
}

__attribute__((target("sse2"))) const char16_t* FindBreakQuoteOrNulSse2(const char16_t* first,
                                                                        const char16_t* last) {
  const __m128i cr = _mm_set1_epi16('\r');
  const __m128i lf = _mm_set1_epi16('\n');
  const __m128i quote = _mm_set1_epi16('"');
  const __m128i nul = _mm_setzero_si128();
  for (; last - first >= 8; first += 8) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(block, cr), _mm_cmpeq_epi16(block, lf)),
                     _mm_or_si128(_mm_cmpeq_epi16(block, quote), _mm_cmpeq_epi16(block, nul)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return first + __builtin_ctz(mask) / 2;
  }
  return FindBreakQuoteOrNulScalar(first, last);
}

// Where 64 bytes hold a CR, an LF, a NUL or a quote, one bit per byte.
__attribute__((target("sse2"))) std::uint64_t BreakQuoteOrNulBitsSse2(const char* from) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r')),
                                                   _mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))),
                                      _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                                   _mm_cmpeq_epi8(block, _mm_setzero_si128())));
    bits |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(hits)) & 0xFFFF} << i;
  }
  return bits;
}

__attribute__((target("avx2"))) std::uint64_t BreakQuoteOrNulBitsAvx2(const char* from) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; i += 32) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
    const __m256i hits =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(block, _mm256_set1_epi8('\r')),
                                        _mm256_cmpeq_epi8(block, _mm256_set1_epi8('\n'))),
                        _mm256_or_si256(_mm256_cmpeq_epi8(block, _mm256_set1_epi8('"')),
                                        _mm256_cmpeq_epi8(block, _mm256_setzero_si256())));
    bits |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hits))} << i;
  }
  return bits;
}

// The search for a record's next CR, LF, NUL or quote in bytes, 64 at a
// time: their bits are found once, and each search among them looks at the
// bits alone. The last 63 bytes of a piece go by `search`.
template <std::uint64_t (*Bits)(const char* from),
          const char* (*Search)(const char* first, const char* last)>
class BitSearch {
 public:
  const char* Next(const char* p, const char* end) {
    for (;;) {
      if (window_ == nullptr || p < window_ || p - window_ >= 64) {
        if (end - p < 64) return Search(p, end);
        window_ = p;
        bits_ = Bits(p);
      }
      const std::uint64_t ahead = bits_ & ~std::uint64_t{0} << (p - window_);
      if (ahead != 0) return window_ + std::countr_zero(ahead);
      p = window_ + 64;
    }
  }

 private:
  const char* window_ = nullptr;  // the 64 bytes bits_ tells of
  std::uint64_t bits_ = 0;
};

// Flattened, so that the search is inlined into the scan's loop: the scan
// template is not compiled for SSE2 on its own, so always_inline cannot force it.
__attribute__((flatten, target("sse2"))) const char* FindRecordEndSse2(RecordScanner<char>& scanner,
                                                                       const char* p,
                                                                       const char* end) {
  BitSearch<BreakQuoteOrNulBitsSse2, FindBreakQuoteOrNulSse2> search;
  return scanner.FindEndWith(search, p, end);
}

__attribute__((flatten, target("avx2"))) const char* FindRecordEndAvx2(RecordScanner<char>& scanner,
                                                                       const char* p,
                                                                       const char* end) {
  BitSearch<BreakQuoteOrNulBitsAvx2, FindBreakQuoteOrNulSse2> search;
  return scanner.FindEndWith(search, p, end);
}

// The SSE2 search for UTF-16, compiled for SSE2 so that it is inlined.
struct SearchSse2 {
  __attribute__((target("sse2"))) const char16_t* Next(const char16_t* p,
                                                       const char16_t* end) const {
    return FindBreakQuoteOrNulSse2(p, end);
  }
};

__attribute__((flatten, target("sse2"))) const char16_t* FindRecordEndSse2(
    RecordScanner<char16_t>& scanner, const char16_t* p, const char16_t* end) {
  SearchSse2 search;
  return scanner.FindEndWith(search, p, end);
}

}  // namespace

const char* FindRecordEnd(RecordScanner<char>& scanner, const char* p, const char* end) {
  if (HasAvx2()) return FindRecordEndAvx2(scanner, p, end);
  if (kAssumeSse2 || HasSse2()) return FindRecordEndSse2(scanner, p, end);
  SearchBy<char, FindBreakQuoteOrNulScalar<char>> search;
  return scanner.FindEndWith(search, p, end);
}

const char16_t* FindRecordEnd(RecordScanner<char16_t>& scanner, const char16_t* p,
                              const char16_t* end) {
  if (kAssumeSse2 || HasSse2()) return FindRecordEndSse2(scanner, p, end);
  SearchBy<char16_t, FindBreakQuoteOrNulScalar<char16_t>> search;
  return scanner.FindEndWith(search, p, end);
}

}  // namespace quelvaro::kernels

namespace quelvaro {

const char* FindBreakQuoteOrNul(const char* first, const char* last) {
  if (kernels::kAssumeSse2 || kernels::HasSse2())
    return kernels::FindBreakQuoteOrNulSse2(first, last);
  return kernels::FindBreakQuoteOrNulScalar(first, last);
}

const char16_t* FindBreakQuoteOrNul(const char16_t* first, const char16_t* last) {
  if (kernels::kAssumeSse2 || kernels::HasSse2())
    return kernels::FindBreakQuoteOrNulSse2(first, last);
  return kernels::FindBreakQuoteOrNulScalar(first, last);
}

}  // namespace quelvaro

// The record scans on x86 processors, 32-bit and 64-bit. Like the scans, the
// vector search is compiled for SSE2 and chosen when the program runs.
#include <immintrin.h>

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

// Flattened, so that the search is inlined into the scan's loop: the scan
// template is not compiled for SSE2 on its own, so always_inline cannot force it.
template <class CharT>
__attribute__((flatten, target("sse2"))) const CharT* FindRecordEndSse2(
    RecordScanner<CharT>& scanner, const CharT* p, const CharT* end) {
  return scanner.template FindEndWith<FindBreakQuoteOrNulSse2>(p, end);
}

template <class CharT>
const CharT* FindRecordEndChosen(RecordScanner<CharT>& scanner, const CharT* p, const CharT* end) {
  if (kAssumeSse2 || HasSse2()) return FindRecordEndSse2(scanner, p, end);
  return scanner.template FindEndWith<FindBreakQuoteOrNulScalar<CharT>>(p, end);
}

}  // namespace

const char* FindRecordEnd(RecordScanner<char>& scanner, const char* p, const char* end) {
  return FindRecordEndChosen(scanner, p, end);
}

const char16_t* FindRecordEnd(RecordScanner<char16_t>& scanner, const char16_t* p,
                              const char16_t* end) {
  return FindRecordEndChosen(scanner, p, end);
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

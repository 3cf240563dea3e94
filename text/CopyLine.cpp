/*
 * Chooses, on every call, which copy loop writes the headed lines or records, by asking what the
 * processor supports. The widest registers are tried first, then SSE2. Lines fall back to a loop
 * that copies one unit at a time, while records have no such loop and are handed back untouched.
 * The arguments pass through unchanged, and the result of the chosen kernel is returned as it is.
 */
#include "CopyLine.h"

#include "CopyLineKernels.h"
#include "ScanKernels.h"

// The vector copies live with the processor's kernels (CopyLineX86.cpp or
// CopyLinePortable.cpp).

namespace quelvaro {

namespace {

template <class CharT>
Interleaved<CharT> InterleaveLinesScalar(const CharT* first, const CharT* last,
                                         const CharT* heading, std::size_t headingSize,
                                         bool lfBreaks, CharT* out, const CharT* limit) {
  return kernels::InterleaveLinesWith(first, last, heading, headingSize, lfBreaks, out, limit,
                                      kernels::CopyLineScalar<CharT>);
}

}  // namespace

Interleaved<char> InterleaveLines(const char* first, const char* last, const char* heading,
                                  std::size_t headingSize, bool lfBreaks, char* out,
                                  const char* limit) {
  // AVX2 has to be asked about first: a processor that has it also has SSE2, so the other order
  // would leave the AVX2 kernel unreached.
  if (kernels::HasAvx2())
    return kernels::InterleaveLinesAvx2(first, last, heading, headingSize, lfBreaks, out, limit);
  if (kernels::HasSse2())
    return kernels::InterleaveLinesSse2(first, last, heading, headingSize, lfBreaks, out, limit);
  return InterleaveLinesScalar(first, last, heading, headingSize, lfBreaks, out, limit);
}

Interleaved<char16_t> InterleaveLines(const char16_t* first, const char16_t* last,
                                      const char16_t* heading, std::size_t headingSize,
                                      bool lfBreaks, char16_t* out, const char16_t* limit) {
  // UTF-16 text has no AVX2 kernel, so the choice starts at SSE2.
  if (kernels::HasSse2())
    return kernels::InterleaveLinesSse2(first, last, heading, headingSize, lfBreaks, out, limit);
  return InterleaveLinesScalar(first, last, heading, headingSize, lfBreaks, out, limit);
}

InterleavedRecords InterleaveRecords(const char* first, const char* last, char delimiter,
                                     const char* heading, std::size_t headingSize, bool lfBreaks,
                                     char* out, const char* limit) {
  if (kernels::HasAvx2())
    return kernels::InterleaveRecordsAvx2(first, last, delimiter, heading, headingSize, lfBreaks,
                                          out, limit);
  if (kernels::HasSse2())
    return kernels::InterleaveRecordsSse2(first, last, delimiter, heading, headingSize, lfBreaks,
                                          out, limit);
  // Nothing taken: from is still first, out has not moved and both counts are 0, so the caller has
  // the whole input left to read.
  return {first, out, 0, 0};
}

}  // namespace quelvaro

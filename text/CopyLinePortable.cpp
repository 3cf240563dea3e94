// The line copies on processors without kernels of their own: HasSse2() and
// HasAvx2() are false there, so these are never chosen, and copy a code unit
// at a time.
#include "CopyLineKernels.h"

namespace quelvaro::kernels {

// Defined so that the calls in CopyLine.cpp link here too. It runs the same loop as the scalar
// fallback there, so it would give the same lines and the same stopping place.
Interleaved<char> InterleaveLinesSse2(const char* first, const char* last, const char* heading,
                                      std::size_t headingSize, bool lfBreaks, char* out,
                                      const char* limit) {
  return InterleaveLinesWith(first, last, heading, headingSize, lfBreaks, out, limit,
                             CopyLineScalar<char>);
}

// The UTF-16 counterpart, with headingSize and the room at out counted in 16-bit units.
Interleaved<char16_t> InterleaveLinesSse2(const char16_t* first, const char16_t* last,
                                          const char16_t* heading, std::size_t headingSize,
                                          bool lfBreaks, char16_t* out, const char16_t* limit) {
  return InterleaveLinesWith(first, last, heading, headingSize, lfBreaks, out, limit,
                             CopyLineScalar<char16_t>);
}

// Needs no registers either, so it matches the SSE2 version above.
Interleaved<char> InterleaveLinesAvx2(const char* first, const char* last, const char* heading,
                                      std::size_t headingSize, bool lfBreaks, char* out,
                                      const char* limit) {
  return InterleaveLinesWith(first, last, heading, headingSize, lfBreaks, out, limit,
                             CopyLineScalar<char>);
}

// Takes no records, just as InterleaveRecords does when it finds no vector registers. The unused
// parameters stay unnamed but keep the signature that CopyLineKernels.h declares.
InterleavedRecords InterleaveRecordsSse2(const char* first, const char* /*last*/,
                                         char /*delimiter*/, const char* /*heading*/,
                                         std::size_t /*headingSize*/, bool /*lfBreaks*/, char* out,
                                         const char* /*limit*/) {
  return {first, out, 0, 0};
}

// Passes on the result of the SSE2 version, which is the unmoved first and out with both counts 0.
InterleavedRecords InterleaveRecordsAvx2(const char* first, const char* last, char delimiter,
                                         const char* heading, std::size_t headingSize,
                                         bool lfBreaks, char* out, const char* limit) {
  return InterleaveRecordsSse2(first, last, delimiter, heading, headingSize, lfBreaks, out, limit);
}

}  // namespace quelvaro::kernels

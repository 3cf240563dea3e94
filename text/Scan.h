// The scans under the line rules: finding the next break and counting breaks,
// a vector register at a time where the processor allows.
#pragma once

#include <cstddef>

namespace quelvaro {

// The first CR, LF or NUL in [first, last), or last when there is none.
const char* FindBreakOrNul(const char* first, const char* last);
const char16_t* FindBreakOrNul(const char16_t* first, const char16_t* last);

// A text up to its first NUL (end), with its CRs, its LFs, and the LFs among
// them that complete a CR LF.
template <class CharT>
struct BreakTally {
  const CharT* end = nullptr;
  std::size_t crs = 0;
  std::size_t lfs = 0;
  std::size_t pairs = 0;
};

// The ways of counting bytes, all giving the same tally: a byte at a time, or
// 32 at a time on x86 processors that have AVX2.
enum class TallyKernel { kScalar, kAvx2 };

bool IsAvailable(TallyKernel kernel);
TallyKernel FastestTallyKernel();

BreakTally<char> Tally(const char* first, const char* last,
                       TallyKernel kernel = FastestTallyKernel());
BreakTally<char16_t> Tally(const char16_t* first, const char16_t* last);

}  // namespace quelvaro

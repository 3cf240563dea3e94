// What the processor-specific scans (ScanX86.cpp, or ScanPortable.cpp on other
// processors) share with Scan.cpp: the scalar loops every kernel finishes
// with, the kernels Tally can choose, and the processor's features, which the
// other kernel files (CopyLine*, Records*) choose by too.
#pragma once

#include <algorithm>
#include <cstddef>

#include "Lines.h"
#include "Scan.h"

namespace quelvaro::kernels {

template <class CharT>
bool IsBreakOrNul(CharT c) {
  return c == kCR<CharT> || c == kLF<CharT> || c == kNul<CharT>;
}

template <class CharT>
const CharT* FindBreakOrNulScalar(const CharT* first, const CharT* last) {
  return std::find_if(first, last, IsBreakOrNul<CharT>);
}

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

// Whether this build has SSE2 kernels and the processor can run them.
bool HasSse2();

// Whether this build has SSSE3 kernels and the processor can run them.
bool HasSsse3();

// Whether this build has AVX2 kernels and the processor can run them.
bool HasAvx2();

// Counts [p, last) up to its first NUL, 32 bytes at a time; first < p, so the
// byte before p can be read. Only called when HasAvx2().
void TallyAvx2(const char* first, const char* p, const char* last, BreakTally<char>& tally);

}  // namespace quelvaro::kernels

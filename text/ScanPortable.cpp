// The scans on processors without kernels of their own: a code unit at a time.
#include "ScanKernels.h"

namespace quelvaro {

const char* FindBreakOrNul(const char* first, const char* last) {
  return kernels::FindBreakOrNulScalar(first, last);
}

const char16_t* FindBreakOrNul(const char16_t* first, const char16_t* last) {
  return kernels::FindBreakOrNulScalar(first, last);
}

namespace kernels {

bool HasSse2() { return false; }

bool HasSsse3() { return false; }

bool HasAvx2() { return false; }

void TallyAvx2(const char* first, const char* p, const char* last, BreakTally<char>& tally) {
  TallyScalar(first, p, std::find(p, last, kNul<char>), tally);
}

}  // namespace kernels

}  // namespace quelvaro

#include "Scan.h"

#include <algorithm>

#include "ScanKernels.h"

// FindBreakOrNul lives with the processor's kernels (ScanX86.cpp or
// ScanPortable.cpp).

namespace quelvaro {

bool IsAvailable(TallyKernel kernel) {
  switch (kernel) {
    case TallyKernel::kScalar:
      return true;
    case TallyKernel::kAvx2:
      return kernels::HasAvx2();
  }
  return false;
}

TallyKernel FastestTallyKernel() {
  static const TallyKernel fastest =
      IsAvailable(TallyKernel::kAvx2) ? TallyKernel::kAvx2 : TallyKernel::kScalar;
  return fastest;
}

BreakTally<char> Tally(const char* first, const char* last, TallyKernel kernel) {
  BreakTally<char> tally;
  if (kernel == TallyKernel::kAvx2 && IsAvailable(kernel) && first != last &&
      *first != kNul<char>) {
    // The kernel reads the byte before each register, so it starts one in.
    kernels::TallyScalar(first, first, first + 1, tally);
    kernels::TallyAvx2(first, first + 1, last, tally);
    return tally;
  }
  kernels::TallyScalar(first, first, std::find(first, last, kNul<char>), tally);
  return tally;
}

BreakTally<char16_t> Tally(const char16_t* first, const char16_t* last) {
  BreakTally<char16_t> tally;
  kernels::TallyScalar(first, first, std::find(first, last, kNul<char16_t>), tally);
  return tally;
}

}  // namespace quelvaro

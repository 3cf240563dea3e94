/*
 * Counts the processors this process may run on from its affinity mask; a failed query or empty
 * mask gives 1.
 */
#include "Processors.h"

#include <windows.h>

#include <bit>

namespace quelvaro::cli {

unsigned ProcessorsToRunOn() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
}

}  // namespace quelvaro::cli

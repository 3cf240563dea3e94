// The UTF-8 check's vector kernel (Utf8X86.cpp, or Utf8Portable.cpp on other
// processors).
#pragma once

#include "ScanKernels.h"

namespace quelvaro::kernels {

// SkipUtf8 16 bytes at a time. Only called when HasSsse3().
const char* SkipUtf8Ssse3(const char* first, const char* last);

// SkipUtf8 64 bytes at a time, and what is left 16 at a time. Only called
// when HasAvx2().
const char* SkipUtf8Avx2(const char* first, const char* last);

}  // namespace quelvaro::kernels

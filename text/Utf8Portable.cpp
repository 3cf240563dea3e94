// The UTF-8 check on processors without a kernel of its own: HasSsse3() and
// HasAvx2() are false there, so these are never chosen.
#include "Utf8Kernels.h"

namespace quelvaro::kernels {

const char* SkipUtf8Ssse3(const char* first, const char*) { return first; }

const char* SkipUtf8Avx2(const char* first, const char*) { return first; }

}  // namespace quelvaro::kernels

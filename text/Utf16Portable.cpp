// UTF-16 on processors without a kernel of its own: HasSsse3() is false
// there, so this is never chosen.
#include "Utf16Kernels.h"

namespace quelvaro::kernels {

const char* DecodeUtf16Ssse3(const char* p, const char*, char*&, bool) { return p; }

}  // namespace quelvaro::kernels

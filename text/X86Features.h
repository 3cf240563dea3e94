// What the x86 kernel files know about the processor before they ask it.
#pragma once

namespace quelvaro::kernels {

// Every x86-64 processor has SSE2, and a compiler for it says so; a 32-bit
// program asks the processor when it runs.
#if defined(__SSE2__)
inline constexpr bool kAssumeSse2 = true;
#else
inline constexpr bool kAssumeSse2 = false;
#endif

}  // namespace quelvaro::kernels

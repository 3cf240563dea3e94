// UTF-16 read a register at a time (Utf16X86.cpp, or Utf16Portable.cpp on
// other processors): the bulk of text of the Basic Multilingual Plane, ASCII
// and CJK alike. What it leaves, the loop of Utf16.cpp finishes a unit at a
// time. Written from UTF-8, the text has no such kernel: its runs of ASCII
// and CJK, a few characters each, go as fast a character at a time.
#pragma once

#include "ScanKernels.h"

namespace quelvaro::kernels {

// UTF-16 bytes of [p, last), in big-endian order when `bigEndian`, written
// as UTF-8 from `out` on while they are characters of the Basic Multilingual
// Plane other than NUL, eight units at a time. Stops where fewer than twelve
// units are left, so that out may be written up to 28 bytes ahead; returns
// where it stopped and moves out past what it wrote. Only called when
// HasSsse3().
const char* DecodeUtf16Ssse3(const char* p, const char* last, char*& out, bool bigEndian);

}  // namespace quelvaro::kernels

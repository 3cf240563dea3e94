#include "Utf8.h"

#include <array>

#include "Utf8Kernels.h"

namespace quelvaro {

namespace {

// A UTF-8 reader as a state machine whose states are bit offsets into a
// 64-bit row per byte: the next state is the byte's row shifted by the
// state, with no branch taken per byte.
enum State : int {
  kAccept = 0,  // between characters
  kError = 6,
  kTail1 = 12,  // so many continuation bytes to come
  kTail2 = 18,
  kTail3 = 24,
  kAfterE0 = 30,  // the first continuation byte is in a narrower range:
  kAfterED = 36,  // no overlong forms, no surrogates,
  kAfterF0 = 42,  // nothing past U+10FFFF
  kAfterF4 = 48,
};

constexpr int NextState(int state, int byte) {
  const auto in = [byte](int low, int high) { return byte >= low && byte <= high; };
  switch (state) {
    case kAccept:
      if (byte < 0x80) return kAccept;
      if (in(0xC2, 0xDF)) return kTail1;
      if (byte == 0xE0) return kAfterE0;
      if (byte == 0xED) return kAfterED;
      if (in(0xE1, 0xEF)) return kTail2;
      if (byte == 0xF0) return kAfterF0;
      if (in(0xF1, 0xF3)) return kTail3;
      if (byte == 0xF4) return kAfterF4;
      return kError;
    case kTail1:
      return in(0x80, 0xBF) ? kAccept : kError;
    case kTail2:
      return in(0x80, 0xBF) ? kTail1 : kError;
    case kTail3:
      return in(0x80, 0xBF) ? kTail2 : kError;
    case kAfterE0:
      return in(0xA0, 0xBF) ? kTail1 : kError;
    case kAfterED:
      return in(0x80, 0x9F) ? kTail1 : kError;
    case kAfterF0:
      return in(0x90, 0xBF) ? kTail2 : kError;
    case kAfterF4:
      return in(0x80, 0x8F) ? kTail2 : kError;
    default:
      return kError;
  }
}

constexpr std::array<std::uint64_t, 256> kRows = [] {
  std::array<std::uint64_t, 256> rows{};
  for (int byte = 0; byte < 256; ++byte)
    for (int state = kAccept; state <= kAfterF4; state += 6)
      rows[byte] |= static_cast<std::uint64_t>(NextState(state, byte)) << state;
  return rows;
}();

int Step(int state, unsigned char byte) { return static_cast<int>(kRows[byte] >> state) & 63; }

}  // namespace

const char* SkipUtf8(const char* first, const char* last) {
  if (kernels::HasAvx2()) return kernels::SkipUtf8Avx2(first, last);
  return kernels::HasSsse3() ? kernels::SkipUtf8Ssse3(first, last) : first;
}

bool Utf8Check::Feed(std::string_view bytes) {
  if (state_ == kError) return false;
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  // Whole characters go a register at a time; a byte at a time, the rest:
  // a character cut by the piece before, the last few bytes, and a fault.
  for (const char* p = begin; p != end;) {
    if (state_ == kAccept) {
      p = SkipUtf8(p, end);
      if (p == end) break;
      start_ = offset_ + static_cast<std::uint64_t>(p - begin);
    }
    state_ = Step(state_, static_cast<unsigned char>(*p++));
    if (state_ == kError) return false;
  }
  offset_ += bytes.size();
  return true;
}

}  // namespace quelvaro

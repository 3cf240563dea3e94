#include "Guess.h"

#include <array>
#include <cstddef>

namespace quelvaro::cli {

namespace {

// As much of the start as is looked at.
constexpr std::size_t kSample = 256;

using namespace std::string_view_literals;

// How many of the units of `width` bytes in `start` have a NUL at each place.
template <std::size_t width>
std::array<std::size_t, width> NulsByPlace(std::string_view start) {
  std::array<std::size_t, width> nuls{};
  for (std::size_t i = 0; i < start.size() / width * width; ++i)
    if (start[i] == '\0') ++nuls[i % width];
  return nuls;
}

}  // namespace

std::string_view WideEncoding(std::string_view start) {
  start = start.substr(0, kSample);
  if (start.starts_with("\xFF\xFE\0\0"sv) || start.starts_with("\0\0\xFE\xFF"sv)) return "UTF-32";
  if (start.starts_with("\xFF\xFE")) return "UTF-16LE";
  if (start.starts_with("\xFE\xFF")) return "UTF-16BE";
  // UTF-32 leaves the two high bytes of every character NUL; UTF-16 leaves
  // NULs on one side only, in the high byte of each ASCII character (a tab,
  // a break), which a text of CJK characters holds a few of: after it in
  // little-endian order, before it in big-endian.
  const std::size_t units = start.size() / 4;
  const auto quads = NulsByPlace<4>(start);
  if (units >= 2 && ((quads[2] == units && quads[3] == units && quads[0] < units) ||
                     (quads[0] == units && quads[1] == units && quads[3] < units)))
    return "UTF-32";
  const auto pairs = NulsByPlace<2>(start);
  if (pairs[0] == 0 && pairs[1] >= 2) return "UTF-16LE";
  if (pairs[1] == 0 && pairs[0] >= 2) return "UTF-16BE";
  return {};
}

std::string_view LikelyEncoding(std::string_view stray) {
  if (stray.size() >= 2) {
    const auto lead = static_cast<unsigned char>(stray[0]);
    const auto trail = static_cast<unsigned char>(stray[1]);
    if (lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F)
      return "gbk";
  }
  return "cp1252";
}

}  // namespace quelvaro::cli

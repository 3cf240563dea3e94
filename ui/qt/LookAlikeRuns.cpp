#include "LookAlikeRuns.h"

#include <cstdint>

namespace quelvaro::window {
namespace {

// The bytes of the character whose first byte this is (1 for a stray byte).
std::size_t CharacterBytes(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

char32_t Decode(std::string_view line, std::size_t at, std::size_t bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(line[at + i]); };
  if (bytes == 1) return byte(0);
  char32_t c = byte(0) & (0x7F >> bytes);
  for (std::size_t i = 1; i < bytes; ++i) c = (c << 6) | (byte(i) & 0x3F);
  return c;
}

// Characters drawn each on its own, whatever stands beside them: printable
// ASCII, and the CJK ideographs, kana, Hangul syllables, CJK punctuation and
// full-width forms (without the combining marks among them).
bool DrawnAlone(char32_t c) {
  return (c >= 0x20 && c < 0x7F) || (c >= 0x3000 && c <= 0x3029) || (c >= 0x3030 && c <= 0x303F) ||
         (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A0 && c <= 0x30FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF01 && c <= 0xFF60) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Runs are cut by their bytes no shorter than this, so that a line of one
// repeated pattern is not cut into a run per character.
constexpr std::size_t kShortestRun = 6;

// The bytes before a cut that decide it.
constexpr std::size_t kWindow = 4;

// Whether the bytes before `at` call for a cut there: about one place in
// eight where a cut may fall.
bool CalledFor(std::string_view line, std::size_t at) {
  std::uint32_t window = 0;
  for (std::size_t i = at >= kWindow ? at - kWindow : 0; i < at; ++i)
    window = (window << 8) | static_cast<unsigned char>(line[i]);
  return ((window * 0x9E3779B1u) >> 29) == 0;
}

char StyleBeside(char before, char after) {
  for (const char style : kRunStyles)
    if (style != before && style != after) return style;
  return kRunStyles[0];
}

}  // namespace

std::size_t RunStart(std::span<const char> styles, std::size_t changed) {
  if (changed > styles.size()) changed = styles.size();
  if (changed == 0) return 0;
  const char style = styles[changed - 1];
  std::size_t start = changed - 1;
  while (start > 0 && styles[start - 1] == style) --start;
  return start;
}

bool RunsStillShort(std::span<const char> styles, std::size_t changed) {
  // Long enough for a word typed, short enough to measure in a moment.
  constexpr std::size_t kShortEnough = 256;
  const std::size_t end = styles.size();
  std::size_t at = RunStart(styles, changed);
  // The run before the change, what has no style yet, and the run after it.
  for (int run = 0; run < 3 && at < end; ++run) {
    const char style = styles[at];
    std::size_t next = at;
    while (next < end && styles[next] == style && next - at <= kShortEnough) ++next;
    if (next - at > kShortEnough) return false;
    const bool unstyled = style == 0;
    at = next;
    if (!unstyled && at > changed && run > 0) break;
  }
  return true;
}

std::size_t RestyleRuns(std::string_view line, std::span<char> styles, std::size_t changed) {
  const std::size_t end = line.size();
  std::size_t run = RunStart(styles, changed);
  // Bytes typed or pasted since the last styling have style 0: the runs after
  // them are the ones to meet again.
  std::size_t settled = changed + kWindow;
  std::size_t lastPlace = run;  // the last place in the run a cut may fall
  bool aloneBefore = false;
  std::size_t at = run;
  char before = run > 0 ? styles[run - 1] : 0;
  while (true) {
    std::size_t cut = 0;
    if (at >= end) {
      cut = end;
    } else {
      const std::size_t bytes = CharacterBytes(static_cast<unsigned char>(line[at]));
      const std::size_t size = at + bytes <= end ? bytes : 1;
      const bool alone = DrawnAlone(Decode(line, at, size));
      const bool place = at > run && aloneBefore && alone;
      if (place && at - run >= kShortestRun && at - run <= kLongestRun && CalledFor(line, at)) {
        cut = at;
      } else if (at - run > kLongestRun && lastPlace > run) {
        cut = lastPlace;
      } else if (at - run > kLongestRun && place) {
        cut = at;
      }
      if (place) lastPlace = at;
      if (cut == 0) {
        for (std::size_t i = at; i < at + size; ++i)
          if (styles[i] == 0) settled = std::max(settled, i + 1 + kWindow);
        aloneBefore = alone;
        at += size;
        continue;
      }
    }
    // The run [run, cut) is decided; the old runs resume at the cut when one
    // of them starts there and nothing before it changed.
    const bool meets =
        cut == end || (cut >= settled && styles[cut] != 0 && styles[cut - 1] != styles[cut]);
    const char style = StyleBeside(before, meets && cut < end ? styles[cut] : before);
    for (std::size_t i = run; i < cut; ++i) styles[i] = style;
    if (meets) return cut;
    before = style;
    run = cut;
    lastPlace = run;
    at = cut;
    aloneBefore = false;
    // The character before the cut is seen again as the next run's first.
    if (run > 0) {
      std::size_t first = run - 1;
      while (first > 0 && (static_cast<unsigned char>(line[first]) & 0xC0) == 0x80) --first;
      const std::size_t bytes = CharacterBytes(static_cast<unsigned char>(line[first]));
      aloneBefore = first + bytes == run && DrawnAlone(Decode(line, first, bytes));
    }
  }
}

}  // namespace quelvaro::window

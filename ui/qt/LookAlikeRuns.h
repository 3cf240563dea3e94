// A long line cut into short runs of styles that look alike.
//
// The editor lays out a whole line again after every change in it, measuring
// each run of one style apart. A long run is measured in pieces of about 100
// bytes that its cache of measured pieces does not keep (it keeps pieces of
// fewer than 30 bytes): a key typed in a line of 1 MB measured ten thousand
// pieces. Cut into runs of at most 29 bytes, in styles that differ only in
// number, the same line is measured once and found in the cache afterwards.
//
// Where a run ends depends on the few bytes before it and not on where the
// line starts, so that an edit moves only the cuts next to it; the runs after
// them keep their bytes and their style and are found in the cache again.
// Cuts fall only where the characters on both sides are drawn each on its
// own (ASCII and the CJK scripts), never inside a cluster of a script whose
// characters join or combine.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace quelvaro::window {

// Lines shorter than this keep the default style: the editor lays them out
// whole anyway.
inline constexpr std::size_t kLongLine = 4096;

// The styles of the runs; style 0 is the default, which a line starts with.
inline constexpr char kRunStyles[] = {1, 2, 3};

// The longest run the editor's cache keeps.
inline constexpr std::size_t kLongestRun = 29;

// Restyles the line from the run holding the byte before `changed` (the first
// byte that changed since the line was last styled) on, until its cuts meet
// the runs already there again. `styles` holds the line's styles on entry and
// the new ones on return. Returns the end of what was restyled; the start is
// RunStart(styles, changed).
std::size_t RestyleRuns(std::string_view line, std::span<char> styles, std::size_t changed);

// Whether the runs where the line changed from `changed` on are still short
// enough to leave as they are: a few characters typed or deleted leave a run
// or two the editor measures in a moment, where restyling would make it lay
// out the whole line once more.
bool RunsStillShort(std::span<const char> styles, std::size_t changed);

// Where the run holding the byte before `changed` starts.
std::size_t RunStart(std::span<const char> styles, std::size_t changed);

}  // namespace quelvaro::window

/*
 * Checks the break counting and the break search on plain buffers. The scalar tally is pinned to
 * counts worked out by hand, then serves as the yardstick for the vector kernel on a long mixed
 * text. The search is tried with each stop character at each place, in narrow and wide text.
 */
#include <gtest/gtest.h>

#include <string>

#include "Lines.h"
#include "Scan.h"

namespace quelvaro {
namespace {

using namespace std::string_literals;

// Rows of every length from 0 to 36 with each kind of break, so that breaks,
// CR LF pairs and NULs straddle every register and stretch boundary.
std::string MixedBreaks(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    // 37 and 3 share no factor, so within 111 rows each length meets each kind of break. The last
    // row is kept whole, so the text can run past `size`.
    text.append(static_cast<std::size_t>(i % 37), 'x');
    text += (i % 3 == 0) ? "\r\n" : (i % 3 == 1) ? "\r" : "\n";
  }
  return text;
}

TEST(TallyTest, EveryKernelCountsLikeTheScalarOne) {
  const std::string text = MixedBreaks(20000);
  for (TallyKernel kernel : {TallyKernel::kAvx2}) {
    if (!IsAvailable(kernel)) continue;
    for (std::size_t nulAt : {0, 1, 31, 4079, 4080, 8191, 8192, 12345, 19999, 20000}) {
      std::string withNul = text;
      // With the NUL at 0 and `from` at 1, it lies before the range and must not end the count.
      if (nulAt < withNul.size()) withNul[nulAt] = '\0';
      for (std::size_t from : {0, 1, 15, 31, 32}) {
        const char* first = withNul.data() + from;
        const char* last = withNul.data() + withNul.size();
        const BreakTally<char> expected = Tally(first, last, TallyKernel::kScalar);
        const BreakTally<char> actual = Tally(first, last, kernel);
        const auto where = testing::Message() << "kernel " << static_cast<int>(kernel)
                                              << ", NUL at " << nulAt << ", from " << from;
        EXPECT_EQ(actual.end, expected.end) << where;
        EXPECT_EQ(actual.crs, expected.crs) << where;
        EXPECT_EQ(actual.lfs, expected.lfs) << where;
        EXPECT_EQ(actual.pairs, expected.pairs) << where;
      }
    }
  }
}

TEST(TallyTest, ScalarKernelCountsBreaksAndPairs) {
  // The NUL is at index 10, so the CR LF after it is not counted. CRs are at 3, 5, 6 and 9, LFs at
  // 0, 4 and 8; only 3 and 4 pair.
  const std::string text = "\nab\r\n\r\rc\n\r\0\r\n"s;
  const BreakTally<char> tally =
      Tally(text.data(), text.data() + text.size(), TallyKernel::kScalar);
  EXPECT_EQ(tally.end - text.data(), 10);
  EXPECT_EQ(tally.crs, 4u);
  EXPECT_EQ(tally.lfs, 3u);
  EXPECT_EQ(tally.pairs, 1u);
}

TEST(FindBreakOrNulTest, FindsTheFirstBreakAtEveryPosition) {
  for (std::size_t at = 0; at < 70; ++at) {
    for (char stop : {'\r', '\n', '\0'}) {
      std::string text(70, 'x');
      text[at] = stop;
      EXPECT_EQ(FindBreakOrNul(text.data(), text.data() + text.size()) - text.data(),
                static_cast<std::ptrdiff_t>(at));
      // Each filler unit is made of the bytes 0D and 0A yet is no break, so comparing bytes
      // instead of units would stop too early.
      std::u16string wide(70, u'\x0D0A');
      wide[at] = static_cast<char16_t>(stop);
      EXPECT_EQ(FindBreakOrNul(wide.data(), wide.data() + wide.size()) - wide.data(),
                static_cast<std::ptrdiff_t>(at));
    }
  }
  const std::string none(40, 'x');
  EXPECT_EQ(FindBreakOrNul(none.data(), none.data() + none.size()), none.data() + none.size());
}

}  // namespace
}  // namespace quelvaro

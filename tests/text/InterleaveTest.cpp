/*
 * Tests two ways of putting a heading before the rows of a text: InterleaveTitle, given the whole
 * text at once, and InterleaveStream, given it in pieces. Literal tables and a result rebuilt from
 * SplitLines pin down the whole-text form, which then serves as the expected result for streams
 * cut at fixed and random places. The Stream helper runs a source through two fresh streams, one
 * per output type, by way of FeedInPieces. Layouts, header lines and the stream's own reports are
 * checked against literals.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "FeedInPieces.h"
#include "Interleave.h"

namespace quelvaro {
namespace {

using namespace std::string_literals;

struct InterleaveCase {
  std::string source;
  std::string insert;
  std::string result;
  friend void PrintTo(const InterleaveCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.source) << " under " << testing::PrintToString(c.insert);
  }
};

// The plain TESTs below share this name but not the fixture: gtest registers the parameterised
// cases under Sources/InterleaveTitleTest, so the two suites stay apart.
class InterleaveTitleTest : public testing::TestWithParam<InterleaveCase> {};

TEST_P(InterleaveTitleTest, PutsTheHeadingBeforeEveryLine) {
  const auto& [source, insert, result] = GetParam();
  EXPECT_EQ(InterleaveTitle<char>(source, insert), result);
}

// Nothing is trimmed: the insert H\r\n brings its own break and gets another, so an empty line
// follows it. An empty source gets no heading, while a lone break is one empty row and gets one.
// In a\rb\n\r the LF and CR are two breaks, giving the rows a, b and an empty one. The s suffix
// keeps what follows the NUL; a plain literal would end there and test nothing.
INSTANTIATE_TEST_SUITE_P(
    Sources, InterleaveTitleTest,
    testing::Values(InterleaveCase{"a\r\nb\r\n", "H", "H\r\na\r\nH\r\nb\r\n"},
                    InterleaveCase{"a\r\nb", "H", "H\r\na\r\nH\r\nb\r\n"},
                    InterleaveCase{"", "H", ""}, InterleaveCase{"", "", ""},
                    InterleaveCase{"\r\n", "H", "H\r\n\r\n"},
                    InterleaveCase{"a\r\n\r\nb", "H", "H\r\na\r\nH\r\n\r\nH\r\nb\r\n"},
                    InterleaveCase{"a\nb", "H", "H\r\na\r\nH\r\nb\r\n"},
                    InterleaveCase{"a\rb\n\r", "H", "H\r\na\r\nH\r\nb\r\nH\r\n\r\n"},
                    InterleaveCase{"a\r\nb", "", "\r\na\r\n\r\nb\r\n"},
                    InterleaveCase{"a", "h1\r\nh2", "h1\r\nh2\r\na\r\n"},
                    InterleaveCase{"a", "H\r\n", "H\r\n\r\na\r\n"},
                    InterleaveCase{" a\t", "H", "H\r\n a\t\r\n"},
                    InterleaveCase{"a\r\nb\0c\r\nd"s, "H", "H\r\na\r\nH\r\nb\r\n"},
                    InterleaveCase{"张三\t8000\r\n李四\t9000", "姓名\t工资",
                                   "姓名\t工资\r\n张三\t8000\r\n姓名\t工资\r\n李四\t9000\r\n"}));

// The second call finds a buffer already of the right length, and the last must empty it rather
// than leave the old text behind.
TEST(InterleaveTitleTest, ReusesTheCallersBufferWhateverItHeld) {
  std::string result = "left over from an earlier run, longer than the new result";
  InterleaveTitle<char>("a\nb", "H", result);
  EXPECT_EQ(result, "H\r\na\r\nH\r\nb\r\n");
  InterleaveTitle<char>("a\nb", "H", result);
  EXPECT_EQ(result, "H\r\na\r\nH\r\nb\r\n");
  InterleaveTitle<char>("", "H", result);
  EXPECT_EQ(result, "");
}

// Texts longer than the stretches the interleave works in, with lines of
// every length around the register sizes, lines far longer than a stretch,
// breaks of every kind at stretch ends, and a NUL late in the text; into new
// buffers, and into buffers in use that were smaller and larger.
TEST(InterleaveTitleTest, LongTextsMatchTheLineByLineResult) {
  std::mt19937 random(20261216);
  std::string mixed;
  // A line of no letters after a lone CR puts that CR right before an LF, and the two then read as
  // one CR LF. The text can thus hold fewer lines than the loop makes, so the expected result
  // comes from SplitLines and not from this loop.
  for (int i = 0; mixed.size() < 300000; ++i) {
    mixed.append(static_cast<std::size_t>(random() % 70), static_cast<char>('a' + i % 26));
    mixed += (i % 3 == 0) ? "\r\n" : (i % 3 == 1) ? "\r" : "\n";
  }
  const std::string longLines = std::string(100000, 'x') + "\r\n" + std::string(70000, 'y') +
                                "\n\n" + std::string(40000, 'z');
  std::string lateNul = mixed;
  lateNul[250001] = '\0';
  std::string result;
  // The buffer in result outlives both loops. After mixed under 5000 g's it holds many megabytes,
  // and the next result, longLines under an empty insert, is only 210,016 characters.
  for (const std::string& source : {mixed, longLines, lateNul, mixed}) {
    for (const std::string& insert : {""s, "H"s, std::string(33, 'h'), std::string(5000, 'g')}) {
      std::string expected;
      for (const std::string& line : SplitLines<char>(source))
        expected += insert + "\r\n" + line + "\r\n";
      EXPECT_EQ(InterleaveTitle<char>(source, insert), expected);
      InterleaveTitle<char>(source, insert, result);
      EXPECT_EQ(result, expected) << "in a buffer in use";
      // Widening unit by unit works because these texts are ASCII; where char is signed, a byte
      // such as 0xE4 would become the unit 0xFFE4.
      const std::u16string wide(source.begin(), source.end());
      const std::u16string wideInsert(insert.begin(), insert.end());
      const std::u16string wideExpected(expected.begin(), expected.end());
      EXPECT_EQ(InterleaveTitle<char16_t>(wide, wideInsert), wideExpected);
    }
  }
}

// Surrogates pass through unchanged, paired or alone, in source and heading, and U+0D0A stays
// content though its two bytes are the codes of CR and LF.
TEST(InterleaveTitleTest, KeepsEveryUtf16Unit) {
  const std::u16string source = u"\xD83D\xDE00\t1\r\n\xDC00\n\x0D0A";
  EXPECT_EQ(InterleaveTitle<char16_t>(source, u"\xD800H"),
            u"\xD800H\r\n\xD83D\xDE00\t1\r\n\xD800H\r\n\xDC00\r\n\xD800H\r\n\x0D0A\r\n");
}

// Feeds the source in pieces of the given sizes, cycling through them, into
// a string and into a TextBuffer, which must come out the same.
std::string Stream(std::string_view source, std::string heading, std::vector<std::size_t> pieces,
                   InterleaveLayout layout = {}, std::optional<std::uint64_t>* nul = nullptr) {
  // This stream gets a copy of the heading because the second one still needs it.
  InterleaveStream<char> stream(heading, layout);
  std::string out = FeedInPieces(stream, source, pieces);
  if (nul) *nul = stream.NulOffset();
  InterleaveStream<char> again(std::move(heading), layout);
  EXPECT_EQ(FeedInPieces<TextBuffer<char>>(again, source, pieces), out) << "into a TextBuffer";
  return out;
}

TEST(InterleaveStreamTest, MatchesTheWholeTextCutAtEveryPosition) {
  const std::vector<std::string> sources = {
      "a\r\nb\r\n",  "a\r\n\r\nb", "\r\r\n\n\r",
      "a\rb\r",      "x\n\ny\r",   "ab\0cd\r\n"s,
      "\r\n\0"s,     "\0"s,        "row one\tcell\r\nrow two\r\n\r\n",
      "张三\r李四\n"};
  for (const auto& source : sources) {
    const std::string expected = InterleaveTitle<char>(source, "H");
    for (std::size_t cut = 0; cut <= source.size(); ++cut) {
      // A cut of 0 means no cut: a piece of size + 1 is clamped to what is left, so the source
      // goes in whole. Otherwise the first piece ends at the cut and the second takes the rest;
      // a\r\nb\r\n cut at 2 parts a CR from its LF, which must still make one break.
      EXPECT_EQ(Stream(source, "H", {cut == 0 ? source.size() + 1 : cut, source.size() + 1}),
                expected)
          << "source " << testing::PrintToString(source) << " cut at " << cut;
      // One code unit at a time sees every boundary at once.
      EXPECT_EQ(Stream(source, "H", {1}), expected);
    }
  }
}

TEST(InterleaveStreamTest, MatchesTheWholeTextOnRandomInputs) {
  std::mt19937 random(20261215);
  // Six of the twelve characters are breaks, so runs of them, and pairs split between pieces, come
  // up often.
  const std::string alphabet = "\r\n\r\n\r\nab \t\0\xe4"s;
  for (int round = 0; round < 2000; ++round) {
    std::string source(random() % 40, ' ');
    for (char& c : source) c = alphabet[random() % alphabet.size()];
    const std::size_t piece = 1 + random() % 9;
    ASSERT_EQ(Stream(source, "H\r\n", {piece, piece + 3}), InterleaveTitle<char>(source, "H\r\n"))
        << testing::PrintToString(source) << " in pieces of " << piece;
  }
}

TEST(InterleaveStreamTest, ReportsWhereANulEndedTheText) {
  std::optional<std::uint64_t> nul;
  // The offset counts from the start of the source, not of the piece: the NUL at 8 opens the fifth
  // piece of two. It ends row d, and the later NUL changes nothing.
  EXPECT_EQ(Stream("a\r\nbc\r\nd\0e\nf\0"s, "H", {2}, {}, &nul), "H\r\na\r\nH\r\nbc\r\nH\r\nd\r\n");
  EXPECT_EQ(nul, 8u);
  Stream("a\r\nb\r\n", "H", {2}, {}, &nul);
  EXPECT_EQ(nul, std::nullopt);
}

TEST(InterleaveStreamTest, LaysOutGroupsGapsAndBreaks) {
  InterleaveLayout everyTwo;
  everyTwo.every = 2;
  EXPECT_EQ(Stream("a\nb\nc", "H", {3}, everyTwo), "H\r\na\r\nb\r\nH\r\nc\r\n");
  InterleaveLayout gaps = everyTwo;
  gaps.gapBetweenGroups = true;
  EXPECT_EQ(Stream("a\nb\nc\nd\n", "H", {3}, gaps), "H\r\na\r\nb\r\n\r\nH\r\nc\r\nd\r\n");
  InterleaveLayout lf = gaps;
  lf.lfBreaks = true;
  lf.every = 1;
  EXPECT_EQ(Stream("a\r\nb", "H", {1}, lf), "H\na\n\nH\nb\n");
  EXPECT_EQ(Stream("", "H", {1}, gaps), "");
  // Built on gaps, not lf, so it has two rows to a group and CR LF breaks. groupsBefore adds a gap
  // ahead of the first group as well.
  InterleaveLayout later = gaps;
  later.groupsBefore = true;
  EXPECT_EQ(Stream("a\nb\nc\n", "H", {3}, later), "\r\nH\r\na\r\nb\r\n\r\nH\r\nc\r\n");
}

TEST(InterleaveStreamTest, TakesItsHeadingFromTheFirstLines) {
  InterleaveLayout twoHeaderLines;
  twoHeaderLines.headerLines = 2;
  InterleaveStream<char> stream("", twoHeaderLines);
  std::string out;
  // The LF that opens the next piece belongs to this CR. Taken as a break of its own, it would
  // count as the second header line and leave Unit among the rows.
  stream.Feed("Name\tPay\r", out);
  stream.Feed("\nUnit\t$\r\nann\t1\r\nbob\t2", out);
  stream.Finish(out);
  EXPECT_EQ(stream.Heading(), "Name\tPay\r\nUnit\t$");
  EXPECT_EQ(out, "Name\tPay\r\nUnit\t$\r\nann\t1\r\nName\tPay\r\nUnit\t$\r\nbob\t2\r\n");
  EXPECT_EQ(stream.Rows(), 2u);
}

// Each call tells how far its output holds whole rows; the row in progress,
// heading and all, and a record cut off inside quotes are not among them.
TEST(InterleaveStreamTest, TellsWhereTheWholeRowsEnd) {
  InterleaveLayout csv;
  csv.recordDelimiter = ',';
  InterleaveStream<char> stream("H", csv);
  std::string out;
  stream.Feed("a\r\nb", out);
  // H\r\na\r\n is 6 characters long; b has no break yet.
  EXPECT_EQ(stream.WholeRowsEnd(), 6u);
  stream.Feed("c", out);
  EXPECT_EQ(stream.WholeRowsEnd(), std::nullopt);
  stream.Feed("\r", out);
  // A CR ends the row at once, without waiting to see whether an LF follows.
  EXPECT_EQ(stream.WholeRowsEnd(), out.size());
  stream.Feed("\nd,\"e\r\n", out);
  // The LF only completes the earlier CR LF, and the break after e lies inside open quotes, so
  // this call ends no row.
  EXPECT_EQ(stream.WholeRowsEnd(), std::nullopt);
  stream.Finish(out);
  EXPECT_EQ(stream.WholeRowsEnd(), std::nullopt);
  EXPECT_EQ(out.substr(0, 13), "H\r\na\r\nH\r\nbc\r\n");
  InterleaveStream<char> last("H");
  out.clear();
  last.Feed("a\r\nb", out);
  // With no quote open, Finish ends the last row itself, and the whole output counts.
  last.Finish(out);
  EXPECT_EQ(last.WholeRowsEnd(), out.size());
}

TEST(InterleaveStreamTest, RejectsGroupsOfNoRows) {
  InterleaveLayout none;
  none.every = 0;
  EXPECT_THROW(InterleaveStream<char>("H", none), std::invalid_argument);
}

}  // namespace
}  // namespace quelvaro

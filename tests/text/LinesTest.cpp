/*
 * Tests the text rules that need no stream: splitting into lines, counting them, trimming blanks
 * at the ends and appending a line. Tables of cases drive the parameterised tests, and the split
 * table also holds CountLines to the lines SplitLines must give. Plain tests add multi-byte text
 * and UTF-16 units, where a scan could mistake content for a break or a blank.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Lines.h"

namespace quelvaro {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

struct SplitCase {
  std::string text;
  Lines lines;
  friend void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.text);
  }
};

class SplitLinesTest : public testing::TestWithParam<SplitCase> {};

// Breaks are left out: a\r\n\r\nb has 3 lines and 2 characters, which is what CountLines must
// report.
std::size_t TotalSize(const Lines& lines) {
  std::size_t size = 0;
  for (const auto& line : lines) size += line.size();
  return size;
}

TEST_P(SplitLinesTest, CutsAtEveryKindOfBreak) {
  const auto& [text, lines] = GetParam();
  EXPECT_EQ(SplitLines<char>(text), lines);
  const LineCount count = CountLines<char>(text);
  EXPECT_EQ(count.lines, lines.size());
  EXPECT_EQ(count.chars, TotalSize(lines));
}

// A break ends a line and opens none, so a\r\n is one line and \r\n is one empty line. CR LF is
// one break, but LF CR is two. A NUL ends the text and adds no line of its own after a break. In
// the long case 31 x's put the CR at offset 31 and the LF at 32, on either side of a step's edge.
INSTANTIATE_TEST_SUITE_P(
    Breaks, SplitLinesTest,
    testing::Values(SplitCase{"", {}}, SplitCase{"a", {"a"}}, SplitCase{"a\r\n", {"a"}},
                    SplitCase{"\r\n", {""}}, SplitCase{"\n", {""}}, SplitCase{"\r", {""}},
                    SplitCase{"a\r\n\r\nb", {"a", "", "b"}}, SplitCase{"a\nb", {"a", "b"}},
                    SplitCase{"a\rb", {"a", "b"}}, SplitCase{"a\n\rb", {"a", "", "b"}},
                    SplitCase{"a\r\r\nb", {"a", "", "b"}}, SplitCase{"a\r\n\r\n", {"a", ""}},
                    SplitCase{"a\r\n\r\n\r\n", {"a", "", ""}}, SplitCase{"a\0b"s, {"a"}},
                    SplitCase{"\0a"s, {}}, SplitCase{"a\r\n\0b\r\n"s, {"a"}},
                    SplitCase{" a ", {" a "}},
                    SplitCase{"\ta\x01\x1f\t\r\nb", {"\ta\x01\x1f\t", "b"}},
                    // Long lines take the vectorised scan; breaks straddle its 16-byte steps.
                    SplitCase{std::string(31, 'x') + "\r\n" + std::string(17, 'y'),
                              {std::string(31, 'x'), std::string(17, 'y')}},
                    SplitCase{std::string(16, 'x') + '\0' + "tail"s, {std::string(16, 'x')}}));

TEST(SplitLinesTest, PassesMultiByteTextThroughUntouched) {
  // UTF-8 and GBK bytes are all above 0x20 and never read as breaks.
  const std::string utf8 = "姓名\t工资\r\n张三\t¥8,000\n😀";
  EXPECT_EQ(SplitLines<char>(utf8), (Lines{"姓名\t工资", "张三\t¥8,000", "😀"}));
  const std::string gbk = "\xd0\xd5\xc3\xfb\r\n\xb9\xa4\xd7\xca";
  EXPECT_EQ(SplitLines<char>(gbk), (Lines{"\xd0\xd5\xc3\xfb", "\xb9\xa4\xd7\xca"}));
}

TEST(SplitLinesTest, KeepsUtf16UnitsIncludingLoneSurrogates) {
  const std::u16string text = u"姓名\r\n\xD800x\x0D0A\n\xDFFF";
  // U+0D0A looks like CR LF to a careless byte scan; it is one ordinary unit here.
  EXPECT_EQ(SplitLines<char16_t>(text),
            (std::vector<std::u16string>{u"姓名", u"\xD800x\x0D0A", u"\xDFFF"}));
  // Twenty units take 40 bytes, so the break lies past the first two 16-byte steps.
  EXPECT_EQ(SplitLines<char16_t>(std::u16string(20, u'z') + u"\r\n"),
            (std::vector<std::u16string>{std::u16string(20, u'z')}));
}

struct TrimCase {
  std::string text;
  std::string trimmed;
  friend void PrintTo(const TrimCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.text);
  }
};

class TrimTextTest : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimTextTest, DropsBlanksAtBothEndsOnly) {
  EXPECT_EQ(TrimText<char>(GetParam().text), GetParam().trimmed);
}

// Here a NUL is a blank like the other codes up to 0x20 and does not end the text, unlike in
// SplitLines. 0x7F and bytes above it are content, and blanks or breaks between content stay.
INSTANTIATE_TEST_SUITE_P(
    Blanks, TrimTextTest,
    testing::Values(TrimCase{"", ""}, TrimCase{" \t\r\n", ""}, TrimCase{"\ta\tb\t\r\n", "a\tb"},
                    TrimCase{"\r\na\r\nb\r\n", "a\r\nb"}, TrimCase{"a  b", "a  b"},
                    TrimCase{"\0\x01\x1b\x1f a\0"s, "a"}, TrimCase{" \x7f ", "\x7f"},
                    TrimCase{" \xa1\xa1 ", "\xa1\xa1"},
                    TrimCase{"  姓名\t工资\r\n", "姓名\t工资"}));

TEST(TrimTextTest, TrimsEveryControlCharacter) {
  for (int c = 0; c <= 0x20; ++c) {
    // Built from a count and a character, so that code 0 gives a string of one NUL and not an
    // empty one.
    const std::string blank(1, static_cast<char>(c));
    EXPECT_EQ(TrimText<char>(blank + "h" + blank), "h") << "code " << c;
  }
  // The tab stays because U+3000 before it already stopped the trimming at that end.
  EXPECT_EQ(TrimText<char16_t>(u"\x3000\t標題\r\n"),
            u"\x3000\t標題");  // ideographic space is content
}

struct AppendCase {
  std::string box;
  std::string entry;
  std::string result;
  friend void PrintTo(const AppendCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.box) << " + " << testing::PrintToString(c.entry);
  }
};

class AppendLineTest : public testing::TestWithParam<AppendCase> {};

TEST_P(AppendLineTest, AddsTheEntryAndCRLF) {
  EXPECT_EQ(AppendLine<char>(GetParam().box, GetParam().entry), GetParam().result);
}

// The entry goes in as it is: h\r\n keeps its break and gets another, and an empty entry still
// adds an empty line. No break is put between box and entry, so the filled boxes here already end
// in one.
INSTANTIATE_TEST_SUITE_P(Entries, AppendLineTest,
                         testing::Values(AppendCase{"", "h", "h\r\n"},
                                         AppendCase{"h\r\n", "a", "h\r\na\r\n"},
                                         AppendCase{"", "", "\r\n"},
                                         AppendCase{"", "h1\r\nh2", "h1\r\nh2\r\n"},
                                         AppendCase{"x\r\n", "h\r\n", "x\r\nh\r\n\r\n"}));

}  // namespace
}  // namespace quelvaro

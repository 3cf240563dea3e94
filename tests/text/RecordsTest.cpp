#include <gtest/gtest.h>

#include <random>
#include <string>

#include "FeedInPieces.h"
#include "Interleave.h"
#include "Records.h"
#include "Reference.h"
#include "SpreadsheetText.h"

namespace quelvaro {
namespace {

using namespace std::string_literals;

struct RecordCase {
  std::string text;
  std::vector<std::string> records;
  std::optional<std::uint64_t> unclosedAt = std::nullopt;
  char delimiter = ',';
  friend void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.text) << " split at " << testing::PrintToString(c.delimiter);
  }
};

class SplitRecordsTest : public testing::TestWithParam<RecordCase> {};

TEST_P(SplitRecordsTest, CutsWhereSpreadsheetsEndARow) {
  const RecordCase& c = GetParam();
  const SplitRecordsResult<char> result = SplitRecords<char>(c.text, c.delimiter);
  EXPECT_EQ(result.records, c.records);
  EXPECT_EQ(result.unclosedAt, c.unclosedAt);
  // The character-at-a-time reading agrees.
  const auto plain = reference::SplitRecords(c.text, c.delimiter);
  EXPECT_EQ(plain.records, c.records);
  EXPECT_EQ(plain.unclosedAt, c.unclosedAt);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SplitRecordsTest,
    testing::Values(
        // Breaks of every kind outside quotes end a record, as lines end.
        RecordCase{"a,b\r\nc,d\r\n", {"a,b", "c,d"}}, RecordCase{"a\rb\nc", {"a", "b", "c"}},
        RecordCase{"a\n\rb\r\r\n", {"a", "", "b", ""}}, RecordCase{"", {}},
        RecordCase{"\r\n", {""}},
        // Breaks of every kind inside quotes stay in the record.
        RecordCase{"Ann,\"two\nlines\",100\r\nBob,1,2", {"Ann,\"two\nlines\",100", "Bob,1,2"}},
        RecordCase{"\"a\r\nb\",c\n\"d\re\"\r\n", {"\"a\r\nb\",c", "\"d\re\""}},
        RecordCase{"\"\n\n\r\r\"", {"\"\n\n\r\r\""}},
        // "" is one quote inside quotes, and closes nothing.
        RecordCase{"\"say \"\"hi\n\"\"\",x\ny", {"\"say \"\"hi\n\"\"\",x", "y"}},
        RecordCase{"\"\"\n\"\"\"\"\n", {"\"\"", "\"\"\"\""}},
        // A quote away from a field's start is an ordinary character.
        RecordCase{"5\" disk,\"a\nb\"\n", {"5\" disk,\"a\nb\""}},
        RecordCase{"a\"b\nc", {"a\"b", "c"}}, RecordCase{" \"a\nb\"", {" \"a", "b\""}},
        // Text after a closing quote belongs to the same field.
        RecordCase{"\"a\nb\"tail,\"c\"\"\nd\"x\ny", {"\"a\nb\"tail,\"c\"\"\nd\"x", "y"}},
        RecordCase{"\"a\"b\"\nc", {"\"a\"b\"", "c"}},
        // Empty fields, and quoted empty fields.
        RecordCase{",,\n\"\",\"\",\n,\"\n\"", {",,", "\"\",\"\",", ",\"\n\""}},
        // An unclosed quote: the rest of the text is its record; the line
        // it began on counts every break before it, inside quotes too.
        RecordCase{"a\n\"b\r\nc\nd", {"a", "\"b\r\nc\nd"}, 2},
        RecordCase{"\"x\ny\"\r\n\r\n,\"open\r\r", {"\"x\ny\"", "", ",\"open\r\r"}, 4},
        RecordCase{"\"", {"\""}, 1}, RecordCase{"a,\"", {"a,\""}, 1},
        RecordCase{"\"\"\"", {"\"\"\""}, 1},
        // A NUL ends the text, inside quotes too, and leaves no open quote.
        RecordCase{"a\n\"b\0c\"\nd"s, {"a", "\"b"}}, RecordCase{"\"a\n\"\0\n"s, {"\"a\n\""}},
        // Tabs instead of commas: a comma is then an ordinary character.
        RecordCase{"a\t\"b\nc\"\t,\"d\ne\"\n", {"a\t\"b\nc\"\t,\"d", "e\""}, std::nullopt, '\t'},
        RecordCase{"\"a\tb\"\t\"\"\"\"\n", {"\"a\tb\"\t\"\"\"\""}, std::nullopt, '\t'},
        // A byte order mark is no delimiter: a quote after it is ordinary.
        RecordCase{"\xef\xbb\xbf\"a\nb\"", {"\xef\xbb\xbf\"a", "b\""}},
        // CJK text is carried as it is, its bytes never taken for quotes.
        RecordCase{"姓名,\"备注\n第二行\"\r\n张三,“引号”\n",
                   {"姓名,\"备注\n第二行\"", "张三,“引号”"}},
        RecordCase{"a;\"b\nc\";d\ne", {"a;\"b\nc\";d", "e"}, std::nullopt, ';'}));

// Feeds the text in pieces of the given sizes, cycling through them, into a
// string and into a TextBuffer, which must come out the same.
std::string Stream(std::string_view source, std::string heading, std::vector<std::size_t> pieces,
                   InterleaveLayout layout, std::optional<std::uint64_t>* unclosed = nullptr) {
  InterleaveStream<char> stream(heading, layout);
  std::string out = FeedInPieces(stream, source, pieces);
  if (unclosed) *unclosed = stream.UnclosedQuoteLine();
  InterleaveStream<char> again(std::move(heading), layout);
  EXPECT_EQ(FeedInPieces<TextBuffer<char>>(again, source, pieces), out) << "into a TextBuffer";
  return out;
}

InterleaveLayout Records(char delimiter = ',') {
  InterleaveLayout layout;
  layout.recordDelimiter = delimiter;
  return layout;
}

TEST(RecordStreamTest, PutsTheHeadingBeforeEveryRecord) {
  EXPECT_EQ(Stream("Ann,\"two\nlines\",100\r\nBob,\"\"\"x\"\"\r\",2", "H", {64}, Records()),
            "H\r\nAnn,\"two\nlines\",100\r\nH\r\nBob,\"\"\"x\"\"\r\",2\r\n");
  InterleaveLayout header = Records('\t');
  header.headerLines = 1;
  header.lfBreaks = true;
  std::optional<std::uint64_t> unclosed;
  EXPECT_EQ(Stream("\"Name\nfull\"\tPay\r\nann\t1\nbob\t\"2\n", "", {3}, header, &unclosed),
            "\"Name\nfull\"\tPay\nann\t1\n\"Name\nfull\"\tPay\nbob\t\"2\n\n");
  EXPECT_EQ(unclosed, 4u);
  // A piece of whole 64 bytes that ends with the CR of a CR LF.
  const std::string row(63, 'a');
  EXPECT_EQ(Stream(row + "\r\n\"b\r\n\"\r\n", "H", {64}, Records()),
            "H\r\n" + row + "\r\nH\r\n\"b\r\n\"\r\n");
}

TEST(RecordStreamTest, MatchesTheWholeTextCutAtEveryPosition) {
  const std::vector<std::string> sources = {"Ann,\"two\nlines\",100\r\nBob,1,2",
                                            "\"a\r\nb\"tail,\"c\"\"\r\nd\"x\r\ny\r\n",
                                            "\"\"\n\"\"\"\"\n,\"\r\n\",\"\"\"\r\r\n",
                                            "5\" disk,\"a\r\nb\"\r\n\"open\r\n",
                                            "x,\"\0\",y\r\n"s,
                                            "姓名,\"备注\r\n第二行\"\r\n张三,“引号”\n"};
  for (const auto& source : sources) {
    const auto whole = SplitRecords<char>(source, ',');
    std::string expected;
    for (const auto& record : whole.records) expected += "H\r\n" + record + "\r\n";
    for (std::size_t cut = 0; cut <= source.size(); ++cut) {
      std::optional<std::uint64_t> unclosed;
      EXPECT_EQ(Stream(source, "H", {cut == 0 ? source.size() + 1 : cut, source.size() + 1},
                       Records(), &unclosed),
                expected)
          << "source " << testing::PrintToString(source) << " cut at " << cut;
      EXPECT_EQ(unclosed, whole.unclosedAt) << testing::PrintToString(source) << " cut at " << cut;
    }
    EXPECT_EQ(Stream(source, "H", {1}, Records()), expected);
  }
}

TEST(RecordStreamTest, MatchesThePlainReadingOnRandomInputs) {
  std::mt19937 random(20261216);
  const std::string alphabet = "\"\"\"\r\n\r\n,,\tab \0\xe4"s;
  for (int round = 0; round < 3000; ++round) {
    std::string source(random() % 48, ' ');
    for (char& c : source) c = alphabet[random() % alphabet.size()];
    const std::size_t piece = 1 + random() % 9;
    const char delimiter = round % 2 ? ',' : '\t';
    InterleaveLayout layout = Records(delimiter);
    layout.every = 1 + round % 3;
    const auto plain = reference::SplitRecords(source, delimiter);
    std::optional<std::uint64_t> unclosed;
    ASSERT_EQ(Stream(source, "H", {piece, piece + 5}, layout, &unclosed),
              reference::Interleave(source, std::string("H"), layout))
        << testing::PrintToString(source) << " in pieces of " << piece;
    ASSERT_EQ(unclosed, plain.unclosedAt) << testing::PrintToString(source);
    const auto whole = SplitRecords<char>(source, delimiter);
    ASSERT_EQ(whole.records, plain.records) << testing::PrintToString(source);
    ASSERT_EQ(whole.unclosedAt, plain.unclosedAt) << testing::PrintToString(source);
  }
}

// Long texts, whose records the stream takes 64 bytes at a time where it
// can, in pieces that cut them anywhere: with a heading of their own first
// records, ending inside quotes or at a NUL.
TEST(RecordStreamTest, MatchesThePlainReadingOnSpreadsheetTexts) {
  std::mt19937 random(20261218);
  for (int round = 0; round < 60; ++round) {
    const char delimiter = round % 3 == 2 ? '\t' : ',';
    std::string source = SpreadsheetText(random, delimiter, round % 2 == 1, 3000);
    if (round % 5 == 3) source += "a,\"open\r\nto the end";
    if (round % 7 == 6) source[random() % source.size()] = '\0';
    InterleaveLayout layout = Records(delimiter);
    layout.headerLines = round % 4 == 1 ? 2 : 0;
    layout.lfBreaks = round % 6 == 5;
    const std::size_t piece = 1 + random() % 700;
    const auto plain = reference::SplitRecords(source, delimiter);
    std::optional<std::uint64_t> unclosed;
    ASSERT_EQ(Stream(source, "H", {piece, 64 + piece % 3}, layout, &unclosed),
              reference::Interleave(source, std::string("H"), layout))
        << "round " << round << ", pieces of " << piece;
    ASSERT_EQ(unclosed, plain.unclosedAt) << "round " << round;
  }
}

// In Big5, GBK and Shift_JIS the second byte of a character can be the
// delimiter; only a delimiter that is a character of its own starts a field.
struct DoubleByteCase {
  std::string text;
  char delimiter;
  ByteCharacters characters;
  std::vector<std::string> records;
};

TEST(RecordStreamTest, FindsDelimitersOnlyBetweenCharacters) {
  constexpr auto kPairs = ByteCharacters::kLead81ToFE;
  constexpr auto kSjis = ByteCharacters::kShiftJis;
  const std::vector<DoubleByteCase> cases = {
      // Big5 四 is A5 7C: the quote after it is ordinary (四"|螢幕).
      {"\xA5\x7C\"|\xBF\xC3\xB9\xF5\n", '|', kPairs, {"\xA5\x7C\"|\xBF\xC3\xB9\xF5"}},
      {"\xA5\x7C|\"q\nr\"\nz", '|', kPairs, {"\xA5\x7C|\"q\nr\"", "z"}},
      {"a|\"x\ny\"|\xA5\x7C\nb|\xA5\x7C\xA5\x7C\"c\n",
       '|',
       kPairs,
       {"a|\"x\ny\"|\xA5\x7C", "b|\xA5\x7C\xA5\x7C\"c"}},
      // GBK 0x81 0x40 ends in @.
      {"\x81\x40\"a\nb", '@', kPairs, {"\x81\x40\"a", "b"}},
      // Shift_JIS ソ is 83 5C; B1 is a katakana of one byte.
      {"\x83\\\"m\nn", '\\', kSjis, {"\x83\\\"m", "n"}},
      {"\xB1|\"k\nl\"\n", '|', kSjis, {"\xB1|\"k\nl\""}},
      // A comma is never half of a character.
      {"\xA5,\"s\nt\"\n", ',', kPairs, {"\xA5,\"s\nt\""}},
  };
  for (const auto& c : cases) {
    const auto whole = SplitRecords<char>(c.text, c.delimiter, c.characters);
    EXPECT_EQ(whole.records, c.records) << testing::PrintToString(c.text);
    EXPECT_EQ(whole.unclosedAt, std::nullopt) << testing::PrintToString(c.text);
    std::string expected;
    for (const auto& record : c.records) expected += "H\r\n" + record + "\r\n";
    InterleaveLayout layout = Records(c.delimiter);
    layout.characters = c.characters;
    for (std::size_t cut = 1; cut <= c.text.size(); ++cut)
      EXPECT_EQ(Stream(c.text, "H", {cut, 1, 2}, layout), expected)
          << testing::PrintToString(c.text) << " cut at " << cut;
  }
}

TEST(TrimRecordTextTest, KeepsTheCellsAtTheEdges) {
  EXPECT_EQ(TrimRecordText<char>("\tName\tPay\t\r\n\r\n", '\t'), "\tName\tPay\t");
  EXPECT_EQ(TrimRecordText<char>(" \r\n\n ,a, \r\n  \n", ','), " ,a, ");
  EXPECT_EQ(TrimRecordText<char>("\"a\r\nb\",c\n", ','), "\"a\r\nb\",c");
  EXPECT_EQ(TrimRecordText<char>(" \r\n\t", ','), "");
}

TEST(RecordStreamTest, ReadsUtf16UnitsAlike) {
  const std::u16string source = u"\"\xD83D\xDE00\n\x0D22\",\x2022\n\"\"\"\r\n";
  const auto records = SplitRecords<char16_t>(source, u',');
  EXPECT_EQ(records.records,
            (std::vector<std::u16string>{u"\"\xD83D\xDE00\n\x0D22\",\x2022", u"\"\"\"\r\n"}));
  EXPECT_EQ(records.unclosedAt, 3u);
}

TEST(RecordStreamTest, LongQuotedCellsCostNoMemoryOfTheirOwn) {
  // A cell of 8 MiB of breaks and quote pairs, fed in 64 KiB pieces: what
  // each piece writes is handed on, and nothing else is kept.
  std::string piece;
  for (int i = 0; piece.size() < 64 * 1024; ++i) piece += (i % 2) ? "\"\"" : "x\r\n";
  InterleaveStream<char> stream("H", Records());
  std::string out;
  std::size_t written = 0;
  stream.Feed("a,\"", out);
  for (int i = 0; i < 128; ++i) {
    stream.Feed(piece, out);
    written += out.size();
    EXPECT_LE(out.capacity(), 2 * piece.size() + 64);
    out.clear();
  }
  stream.Feed("\"\r\nb\r\n", out);
  stream.Finish(out);
  EXPECT_EQ(out, "\"\r\nH\r\nb\r\n");
  EXPECT_EQ(written, 6 + 128 * piece.size());
  EXPECT_EQ(stream.Rows(), 2u);
}

}  // namespace
}  // namespace quelvaro

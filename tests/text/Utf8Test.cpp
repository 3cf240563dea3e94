#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Reference.h"
#include "Utf8.h"

namespace quelvaro {
namespace {

struct Verdict {
  bool whole;
  std::uint64_t badOffset;
};

Verdict CheckInPieces(const std::string& bytes, std::size_t piece) {
  Utf8Check check;
  bool whole = true;
  for (std::size_t at = 0; at < bytes.size() && whole; at += piece)
    whole = check.Feed(std::string_view(bytes).substr(at, piece));
  return {whole && check.Finish(), check.BadOffset()};
}

// Each sequence goes into ASCII and into CJK text at every offset of two
// registers, so that it straddles every block boundary, and is fed whole and
// in pieces that cut it anywhere.
TEST(Utf8CheckTest, AgreesWithADecoderWhereverTheBytesFall) {
  const std::string cases[] = {
      "",
      "a",
      "\xC2\x80",  // U+0080, the least of two bytes
      "\xDF\xBF",
      "\xE0\xA0\x80",      // U+0800
      "\xED\x9F\xBF",      // U+D7FF, just below the surrogates
      "\xEE\x80\x80",      // U+E000, just above them
      "\xEF\xBF\xBF",      // U+FFFF
      "\xF0\x90\x80\x80",  // U+10000
      "\xF0\xA0\xAE\xB7",  // 𠮷
      "\xF4\x8F\xBF\xBF",  // U+10FFFF
      "\x80",              // a continuation on its own
      "\xBF\xBF",
      "\xC0\x80",  // overlong
      "\xC1\xBF",
      "\xE0\x80\x80",
      "\xE0\x9F\xBF",
      "\xF0\x80\x80\x80",
      "\xF0\x8F\xBF\xBF",
      "\xED\xA0\x80",  // surrogates
      "\xED\xBF\xBF",
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xF5\x80\x80\x80",
      "\xF7\xBF\xBF\xBF",
      "\xF8\x88\x80\x80\x80",
      "\xFE",
      "\xFF",
      "\xC2",  // cut short, by the end or by what follows
      "\xE4\xB8",
      "\xF0\x9F\x98",
      "\xC2"
      "a",
      "\xE4\xB8"
      "a",
      "\xF0\x9F\x98"
      "a",
      "\xE4\xB8\xAD\xB8",  // one continuation too many
      "\xF0\x9F\x98\x80\x80",
  };
  for (const std::string& filler : {std::string("x"), std::string("\xE4\xB8\xAD")}) {
    for (const std::string& sequence : cases) {
      for (std::size_t offset = 0; offset < 32; ++offset) {
        std::string text;
        while (text.size() < offset) text += filler;
        text += sequence;
        for (int i = 0; i < 12; ++i) text += filler;
        for (const std::string& bytes : {text, text.substr(0, text.size() - filler.size())}) {
          const std::optional<std::size_t> fault = reference::FirstNonUtf8(bytes);
          for (std::size_t piece :
               {bytes.size() + 1, std::size_t{1}, std::size_t{7}, std::size_t{17}}) {
            const Verdict verdict = CheckInPieces(bytes, piece);
            const auto where = testing::Message()
                               << testing::PrintToString(bytes) << " in pieces of " << piece;
            EXPECT_EQ(verdict.whole, !fault) << where;
            if (fault) {
              EXPECT_EQ(verdict.badOffset, *fault) << where;
            }
          }
        }
      }
    }
  }
}

TEST(Utf8CheckTest, SkipsOnlyWholeCharacters) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "\xE5\xBC\xA0\tE001\xF0\x9F\x98\x80";
  for (std::size_t end = 0; end <= 64; ++end) {
    const char* first = text.data();
    const char* skipped = SkipUtf8(first, first + end);
    ASSERT_LE(skipped, first + end);
    EXPECT_FALSE(reference::FirstNonUtf8(std::string(first, skipped)).has_value()) << end;
  }
  // Far from the end and from any fault, it goes a long way.
  if (SkipUtf8(text.data(), text.data() + text.size()) == text.data())
    GTEST_SKIP() << "this processor checks a byte at a time";
  EXPECT_GE(SkipUtf8(text.data(), text.data() + text.size()), text.data() + text.size() - 19);
}

}  // namespace
}  // namespace quelvaro

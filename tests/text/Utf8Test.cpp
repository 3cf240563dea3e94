#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "FeedInPieces.h"
#include "Reference.h"
#include "Utf8.h"
#include "Utf8Kernels.h"

namespace quelvaro {
namespace {

// Sequences right and wrong, at the edges of every rule.
const std::vector<std::string>& Cases() {
  static const std::vector<std::string> cases = {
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
  return cases;
}

// Each sequence in ASCII and in CJK text at every offset of two AVX2
// registers, so that it straddles every block boundary; with the text after it, and
// with the end cutting the last filler character.
std::vector<std::string> Placed() {
  std::vector<std::string> texts;
  for (const std::string& filler : {std::string("x"), std::string("\xE4\xB8\xAD")})
    for (const std::string& sequence : Cases())
      for (std::size_t offset = 0; offset < 64; ++offset) {
        std::string text;
        while (text.size() < offset) text += filler;
        text += sequence;
        while (text.size() < offset + sequence.size() + 70) text += filler;
        texts.push_back(text);
        texts.push_back(text.substr(0, text.size() - 1));
      }
  return texts;
}

// Fed whole and in pieces that cut it anywhere.
TEST(Utf8CheckTest, AgreesWithADecoderWhereverTheBytesFall) {
  for (const std::string& bytes : Placed()) {
    const std::optional<std::size_t> fault = reference::FirstNonUtf8(bytes);
    for (std::size_t piece : {bytes.size() + 1, std::size_t{1}, std::size_t{7}, std::size_t{17}}) {
      const Utf8Verdict verdict = CheckUtf8InPieces(bytes, piece);
      const auto where = testing::Message()
                         << testing::PrintToString(bytes) << " in pieces of " << piece;
      EXPECT_EQ(verdict.whole, !fault) << where;
      if (fault) {
        EXPECT_EQ(verdict.badOffset, *fault) << where;
      }
    }
  }
}

// Each kernel the processor has stops between characters, before the first
// fault, and, where there is none, within a register and a character of the
// end: a fault it sees where there is none would cost the check its speed.
TEST(Utf8CheckTest, EveryKernelSkipsOnlyWholeCharacters) {
  struct Kernel {
    const char* name;
    bool available;
    const char* (*skip)(const char*, const char*);
  };
  const Kernel kernels[] = {{"SSSE3", kernels::HasSsse3(), kernels::SkipUtf8Ssse3},
                            {"AVX2", kernels::HasAvx2(), kernels::SkipUtf8Avx2}};
  for (const Kernel& kernel : kernels) {
    if (!kernel.available) continue;
    for (const std::string& bytes : Placed()) {
      const char* first = bytes.data();
      const char* last = first + bytes.size();
      const char* skipped = kernel.skip(first, last);
      const std::optional<std::size_t> fault = reference::FirstNonUtf8(bytes);
      const auto where = testing::Message() << kernel.name << " " << testing::PrintToString(bytes);
      ASSERT_TRUE(skipped >= first && skipped <= last) << where;
      EXPECT_FALSE(reference::FirstNonUtf8(std::string(first, skipped))) << where;
      if (fault) {
        EXPECT_LE(skipped, first + *fault) << where;
      } else {
        EXPECT_GE(skipped + 15 + 3, last) << where;
      }
    }
  }
}

}  // namespace
}  // namespace quelvaro

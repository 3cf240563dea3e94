#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CopyLineKernels.h"
#include "Reference.h"
#include "ScanKernels.h"
#include "SpreadsheetText.h"

namespace quelvaro {
namespace {

using namespace std::string_literals;

using Kernel = Interleaved<char> (*)(const char*, const char*, const char*, std::size_t, bool,
                                     char*, const char*);

struct NamedKernel {
  const char* name;
  bool available;
  Kernel interleave;
};

std::vector<NamedKernel> Kernels() {
  return {{"SSE2", kernels::HasSse2(), kernels::InterleaveLinesSse2},
          {"AVX2", kernels::HasAvx2(), kernels::InterleaveLinesAvx2}};
}

// Rows of every length from 0 to 150 with each kind of break, so that the
// breaks, and the CR and LF of a pair, fall at every place of the 64 bytes
// the kernels look at together; then rows longer than that.
std::string Rows() {
  std::string text;
  for (int i = 0; i < 450; ++i) {
    text.append(static_cast<std::size_t>(i % 151), static_cast<char>('a' + i % 26));
    text += (i % 3 == 0) ? "\r\n" : (i % 3 == 1) ? "\r" : "\n";
  }
  return text + std::string(5000, 'y') + "\r\n" + std::string(300, 'z') + "\n\n\r";
}

// What the kernels write for the first `lines` lines of `source`: the
// heading, the line and a break each (a line a NUL cuts is a line).
std::string Expected(const std::string& source, const std::string& heading, bool lfBreaks,
                     std::size_t lines) {
  std::string expected;
  const std::vector<std::string> all = reference::SplitLines(source);
  for (std::size_t i = 0; i < lines && i < all.size(); ++i)
    expected += heading + all[i] + (lfBreaks ? "\n" : "\r\n");
  return expected;
}

// The heading padded to whole blocks, as the kernels read it.
std::string Blocks(const std::string& heading) {
  std::string blocks = heading;
  blocks.resize((heading.size() + kHeadingBlockBytes - 1) / kHeadingBlockBytes *
                kHeadingBlockBytes);
  return blocks;
}

constexpr char kGuard = '\x7f';

// Each kernel writes every line with its heading and break, up to the
// first NUL, and, given less room, stops at the start of a line without
// writing past the room it was given.
TEST(InterleaveLinesTest, EveryKernelWritesEachLineWithinItsRoom) {
  const std::string rows = Rows();
  std::vector<std::string> sources = {rows, rows.substr(1), "\n"s + rows, "ab\0cd\r\n"s};
  for (std::size_t nulAt : {63u, 64u, 127u, 4000u, 20000u}) {
    std::string withNul = rows;
    withNul[nulAt] = '\0';
    sources.push_back(withNul);
  }
  for (const NamedKernel& kernel : Kernels()) {
    if (!kernel.available) continue;
    for (const std::string& heading : {"H\r\n"s, std::string(31, 'h') + "\r\n",
                                       std::string(62, 'g') + "\r\n", std::string(200, 'f')}) {
      const std::string blocks = Blocks(heading);
      for (bool lfBreaks : {false, true}) {
        for (const std::string& source : sources) {
          // In storage of its own size, where a read past the end shows
          // in the sanitizer build.
          const std::unique_ptr<char[]> exact(new char[source.size()]);
          std::memcpy(exact.get(), source.data(), source.size());
          const std::string all = Expected(source, heading, lfBreaks, source.size() + 1);
          for (std::size_t room : {all.size() + source.size() + 200, all.size() / 2,
                                   all.size() / 3 + 1000, std::size_t{300}}) {
            std::string out(room + 100, kGuard);
            const Interleaved<char> done =
                kernel.interleave(exact.get(), exact.get() + source.size(), blocks.data(),
                                  heading.size(), lfBreaks, out.data(), out.data() + room);
            const auto where = testing::Message()
                               << kernel.name << ", heading of " << heading.size()
                               << (lfBreaks ? ", LF" : ", CR LF") << ", source of " << source.size()
                               << ", room " << room;
            const auto written = static_cast<std::size_t>(done.to - out.data());
            ASSERT_LE(written, room) << where;
            EXPECT_EQ(out.substr(room), std::string(100, kGuard)) << where;
            EXPECT_EQ(out.substr(0, written), Expected(source, heading, lfBreaks, done.lines))
                << where;
            const auto taken = static_cast<std::size_t>(done.from - exact.get());
            const std::string rest = source.substr(taken);
            // What is left is whole lines: the rest of the source's.
            EXPECT_EQ(all.substr(written), Expected(rest, heading, lfBreaks, rest.size() + 1))
                << where;
            if (room > all.size() + source.size()) {
              EXPECT_TRUE(taken == source.size() || source[taken] == '\0') << where;
            }
          }
        }
      }
    }
  }
}

using RecordKernel = InterleavedRecords (*)(const char*, const char*, char, const char*,
                                            std::size_t, bool, char*, const char*);

struct NamedRecordKernel {
  const char* name;
  bool available;
  RecordKernel interleave;
};

std::vector<NamedRecordKernel> RecordKernels() {
  return {{"SSE2", kernels::HasSse2(), kernels::InterleaveRecordsSse2},
          {"AVX2", kernels::HasAvx2(), kernels::InterleaveRecordsAvx2}};
}

// The line breaks of a text, CR, LF and CR LF one each.
std::uint64_t LineBreaks(const std::string& text) {
  std::uint64_t breaks = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    breaks += text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'));
  return breaks;
}

// Each kernel writes the records as the plain reading has them, stops at
// the start of a record, counts the breaks inside quotes, takes a text whose
// quotes all open fields up to its last 64 bytes and the record they begin
// in, and never writes past the room it was given.
TEST(InterleaveRecordsTest, EveryKernelWritesEachRecordAsThePlainReadingDoes) {
  std::mt19937 random(20261217);
  for (const NamedRecordKernel& kernel : RecordKernels()) {
    if (!kernel.available) continue;
    for (int round = 0; round < 12; ++round) {
      const char delimiter = round % 3 == 2 ? '\t' : ',';
      const bool stray = round % 2 == 1;
      std::string source = SpreadsheetText(random, delimiter, stray);
      if (round == 4) source[source.size() / 2] = '\0';
      const std::string heading = round % 4 == 3 ? std::string(100, 'h') : "H\r\n";
      const std::string blocks = Blocks(heading);
      const bool lfBreaks = round % 5 == 1;
      const std::vector<std::string> all = reference::SplitRecords(source, delimiter).records;
      std::size_t longest = 0;
      for (const std::string& record : all) longest = std::max(longest, record.size());
      for (std::size_t room :
           {4 * source.size() + all.size() * heading.size(), std::size_t{5000}}) {
        const std::unique_ptr<char[]> exact(new char[source.size()]);
        std::memcpy(exact.get(), source.data(), source.size());
        std::string out(room + 100, kGuard);
        const InterleavedRecords done =
            kernel.interleave(exact.get(), exact.get() + source.size(), delimiter, blocks.data(),
                              heading.size(), lfBreaks, out.data(), out.data() + room);
        const auto where = testing::Message()
                           << kernel.name << ", round " << round << ", room " << room;
        const auto written = static_cast<std::size_t>(done.to - out.data());
        ASSERT_LE(written, room) << where;
        EXPECT_EQ(out.substr(room), std::string(100, kGuard)) << where;
        const auto taken = static_cast<std::size_t>(done.from - exact.get());
        const std::string before = source.substr(0, taken);
        const std::vector<std::string> records = reference::SplitRecords(before, delimiter).records;
        ASSERT_EQ(records.size(), done.records) << where;
        std::string expected;
        for (std::size_t i = 0; i < done.records; ++i)
          expected += heading + all[i] + (lfBreaks ? "\n" : "\r\n");
        EXPECT_EQ(out.substr(0, written), expected) << where;
        EXPECT_EQ(done.innerBreaks, LineBreaks(before) - done.records) << where;
        // From `from` on, the rest of the records, as the plain reading has them.
        const std::vector<std::string> rest =
            reference::SplitRecords(source.substr(taken), delimiter).records;
        ASSERT_LE(done.records + rest.size(), all.size() + 1) << where;
        EXPECT_TRUE(std::equal(rest.begin(), rest.end() - (rest.empty() ? 0 : 1),
                               all.begin() + static_cast<std::ptrdiff_t>(done.records)))
            << where;
        if (!stray && round != 4 && room > source.size()) {
          EXPECT_LE(source.size() - taken, 64 + longest + 2) << where;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quelvaro

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CopyLineKernels.h"
#include "Reference.h"
#include "ScanKernels.h"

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

}  // namespace
}  // namespace quelvaro

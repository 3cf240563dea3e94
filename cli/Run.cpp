#include "Run.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Encoding.h"
#include "Files.h"
#include "Interleave.h"
#include "Terminal.h"
#include "Writer.h"

namespace quelvaro::cli {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::size_t kReadSize = 64 * 1024;
// Output gathers in memory up to about this much before it is written.
constexpr std::size_t kWriteSize = 1024 * 1024;
// While the heading is still being read from an input's first lines, it can
// grow inside one piece; small pieces keep what that piece writes small.
constexpr std::size_t kHeaderPieceSize = 1024;

struct Buffers {
  std::unique_ptr<char[]> in = std::make_unique<char[]>(kReadSize);
  std::string out;
};

std::string NulMessage(std::uint64_t offset) {
  return "not a text file: NUL byte at offset " + std::to_string(offset);
}

// What is known of the inputs' encoding.
struct InputEncoding {
  std::string name;  // as --encoding gives it
  // A heading outside ASCII from -H, in UTF-8: an input in another encoding
  // would mix two encodings in one output.
  bool mustBeUtf8 = false;
  // A heading from -H written in another encoding: an input that announces
  // itself as UTF-8 with a byte order mark would mix the two.
  bool mustNotBeUtf8 = false;
};

std::string NotUtf8Message(std::uint64_t offset) {
  return "not UTF-8 at offset " + std::to_string(offset) +
         ", unlike the heading; name the input's encoding with --encoding, such as --encoding gbk";
}

// How much of the input to feed at once so that it writes at most about
// kWriteSize: one byte of input (a lone break) can write a whole heading, an
// empty line before it, and three breaks.
std::size_t PieceSize(const InterleaveStream<char>& stream, const InterleaveLayout& layout) {
  const std::size_t perByte = stream.Heading().size() + 8;
  std::size_t size = std::clamp<std::size_t>(kWriteSize / perByte, 1, kReadSize);
  if (layout.headerLines > 0 && stream.Rows() == 0) size = std::min(size, kHeaderPieceSize);
  return size;
}

// Streams one input to the output; returns how many of its own lines became
// its heading under -n.
std::size_t ConvertInput(const std::string& path, const std::string& heading,
                         const InterleaveLayout& layout, const InputEncoding& encoding,
                         Buffers& buffers, BackgroundWriter& writer) {
  const std::string name = DisplayName(path);
  const Fd fd = OpenInput(path);
  char* const in = buffers.in.get();

  // Enough of the start to see a byte order mark, however the reads fall.
  std::size_t size = 0;
  for (std::size_t got = 1; size < kBom.size() && got > 0; size += got)
    got = ReadSome(fd.Get(), in + size, kReadSize - size, path);
  const bool bom = std::string_view(in, size).starts_with(kBom);
  if (bom && encoding.mustNotBeUtf8)
    throw RunError(name, "starts with a UTF-8 byte order mark, but --encoding is " + encoding.name);
  Utf8Check utf8;
  std::size_t at = bom ? kBom.size() : 0;
  // The mark goes where this input's output starts, once it has any.
  bool bomPending = bom;
  std::size_t outputStart = buffers.out.size();
  const auto placeBom = [&] {
    if (bomPending && buffers.out.size() > outputStart) {
      buffers.out.insert(outputStart, kBom);
      bomPending = false;
    }
  };

  InterleaveStream<char> stream(heading, layout);
  bool anyText = false;
  while (size > 0) {
    if (encoding.mustBeUtf8 && !utf8.Feed(std::string_view(in, size)))
      throw RunError(name, NotUtf8Message(utf8.BadOffset()));
    anyText = anyText || at < size;
    while (at < size) {
      const std::size_t piece = std::min(size - at, PieceSize(stream, layout));
      if (!stream.Feed(std::string_view(in + at, piece), buffers.out))
        throw RunError(name, NulMessage(*stream.NulOffset() + (bom ? kBom.size() : 0)));
      at += piece;
      placeBom();
      if (buffers.out.size() >= kWriteSize) {
        writer.Write(buffers.out);
        outputStart = 0;
      }
    }
    size = ReadSome(fd.Get(), in, kReadSize, path);
    at = 0;
  }
  if (encoding.mustBeUtf8 && !utf8.Finish()) throw RunError(name, NotUtf8Message(utf8.BadOffset()));
  stream.Finish(buffers.out);
  placeBom();
  if (layout.headerLines == 0 || !anyText) return 0;
  // Header lines hold no breaks of their own, so each LF joins two of them.
  return 1 + static_cast<std::size_t>(std::ranges::count(stream.Heading(), '\n'));
}

}  // namespace

void Run(const Options& options) {
  std::string heading = options.heading.value_or("");
  if (options.headingFile) {
    const std::string& path = *options.headingFile;
    std::string text = ReadWholeFile(path);
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos)
      throw RunError(path, NulMessage(nul));
    std::string_view view = text;
    if (view.starts_with(kBom)) view.remove_prefix(kBom.size());
    heading = std::string(TrimText(view));
  }
  for (const std::string& path : options.inputs) {
    CheckInput(path);
    if (!options.output) CheckNotStandardOutput(path);
  }

  const InterleaveLayout layout{.every = options.every,
                                .gapBetweenGroups = options.gap,
                                .lfBreaks = options.lfBreaks,
                                .headerLines = options.headerLines};
  const InputEncoding encoding{
      .name = options.encoding,
      .mustBeUtf8 = options.heading && options.encoding == kUtf8 && HasNonAscii(heading),
      .mustNotBeUtf8 = options.heading && options.encoding != kUtf8 && HasNonAscii(heading)};
  Output output = options.output ? Output(*options.output) : Output();
  BackgroundWriter writer(output);
  Buffers buffers;
  for (const std::string& path : options.inputs) {
    const std::size_t headerLines = ConvertInput(path, heading, layout, encoding, buffers, writer);
    if (headerLines > 0 && headerLines < options.headerLines)
      SayError(DisplayName(path) + ": warning: only " + std::to_string(headerLines) +
               (headerLines == 1 ? " line" : " lines") + ", fewer than the " +
               std::to_string(options.headerLines) + " header lines; no rows");
  }
  writer.Write(buffers.out);
  writer.Finish();
  output.Commit();
}

}  // namespace quelvaro::cli

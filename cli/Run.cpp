#include "Run.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "Files.h"
#include "Interleave.h"
#include "Writer.h"

namespace quelvaro::cli {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::size_t kReadSize = 64 * 1024;
// Output gathers in memory up to about this much before it is written.
constexpr std::size_t kWriteSize = 1024 * 1024;
// A heading file is read whole; one larger than this is no heading.
constexpr std::size_t kMaxHeadingFile = 16 * 1024 * 1024;
// While the heading is still being read from an input's first lines, it can
// grow inside one piece; small pieces keep what that piece writes small.
constexpr std::size_t kHeaderPieceSize = 1024;

struct Buffers {
  std::unique_ptr<char[]> in = std::make_unique<char[]>(kReadSize);
  std::string out;
};

// Whether a text starting with `start` is most likely UTF-16: it starts with
// its byte order mark, or its first two characters are ASCII ones.
bool LooksLikeUtf16(std::string_view start) {
  if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) return true;
  if (start.size() < 4) return false;
  const auto ascii = [](char c) { return c != '\0' && static_cast<unsigned char>(c) < 0x80; };
  return (ascii(start[0]) && start[1] == '\0' && ascii(start[2]) && start[3] == '\0') ||
         (start[0] == '\0' && ascii(start[1]) && start[2] == '\0' && ascii(start[3]));
}

// `start` is the first bytes of the text, to tell UTF-16 by.
std::string NulMessage(std::uint64_t offset, std::string_view start) {
  std::string message = "not a text file: NUL byte at offset " + std::to_string(offset);
  if (LooksLikeUtf16(start))
    message +=
        "; it looks like UTF-16, which needs converting to UTF-8 first"
        " (iconv -f UTF-16 -t UTF-8)";
  return message;
}

// The heading with each of its own breaks (CR LF, CR, LF) made LF.
std::string WithLfBreaks(std::string_view heading) {
  std::string result;
  result.reserve(heading.size());
  for (std::size_t i = 0; i < heading.size(); ++i) {
    if (heading[i] != '\r') {
      result += heading[i];
    } else {
      result += '\n';
      if (i + 1 < heading.size() && heading[i + 1] == '\n') ++i;
    }
  }
  return result;
}

// The heading file's text, trimmed of blanks and of a byte order mark.
std::string ReadHeadingFile(const std::string& path) {
  const std::string text = ReadFileUpTo(path, kMaxHeadingFile);
  if (const std::size_t nul = text.find('\0'); nul != std::string::npos)
    throw RunError(path, NulMessage(nul, std::string_view(text).substr(0, 4)));
  if (text.size() > kMaxHeadingFile)
    throw RunError(path, "too large for a heading (more than 16 MiB)");
  std::string_view view = text;
  if (view.starts_with(kBom)) view.remove_prefix(kBom.size());
  return std::string(TrimText(view));
}

// The heading that -H or -f gives (-n takes it from each input), with the
// heading's own breaks as --lf asks.
std::string GivenHeading(const Options& options) {
  std::string heading =
      options.headingFile ? ReadHeadingFile(*options.headingFile) : options.heading.value_or("");
  return options.lfBreaks ? WithLfBreaks(heading) : heading;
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
                         const InterleaveLayout& layout, Buffers& buffers,
                         BackgroundWriter& writer) {
  const Fd fd = OpenInput(path);
  char* const in = buffers.in.get();
  // Where this input's output starts in buffers.out.
  std::size_t outputStart = buffers.out.size();
  const auto write = [&] {
    writer.Write(buffers.out);
    outputStart = 0;
  };
  // What is ready goes out before a read that would wait for the input's
  // writer (tail -f log | quelvaro-cli), and otherwise once there is plenty.
  const auto read = [&](char* to, std::size_t size) {
    if (!buffers.out.empty() && ReadWouldWait(fd.Get())) write();
    return ReadSome(fd.Get(), to, size, path);
  };

  // Enough of the start to see a byte order mark, however the reads fall.
  std::size_t size = 0;
  for (std::size_t got = 1; size < kBom.size() && got > 0; size += got)
    got = read(in + size, kReadSize - size);
  const bool bom = std::string_view(in, size).starts_with(kBom);
  const std::string start(in, std::min<std::size_t>(size, 4));
  std::size_t at = bom ? kBom.size() : 0;
  // The mark goes where this input's output starts, once it has any.
  bool bomPending = bom;
  const auto placeBom = [&] {
    if (bomPending && buffers.out.size() > outputStart) {
      buffers.out.insert(outputStart, kBom);
      bomPending = false;
    }
  };

  InterleaveStream<char> stream(heading, layout);
  bool anyText = false;
  while (size > 0) {
    anyText = anyText || at < size;
    while (at < size) {
      const std::size_t piece = std::min(size - at, PieceSize(stream, layout));
      if (!stream.Feed(std::string_view(in + at, piece), buffers.out))
        throw RunError(DisplayName(path),
                       NulMessage(*stream.NulOffset() + (bom ? kBom.size() : 0), start));
      at += piece;
      placeBom();
      if (buffers.out.size() >= kWriteSize) write();
    }
    size = read(in, kReadSize);
    at = 0;
  }
  stream.Finish(buffers.out);
  placeBom();
  if (layout.headerLines == 0 || !anyText) return 0;
  // Header lines hold no breaks of their own, so each LF joins two of them.
  return 1 + static_cast<std::size_t>(std::ranges::count(stream.Heading(), '\n'));
}

}  // namespace

void Run(const Options& options) {
  for (const std::string& path : options.inputs) {
    CheckInput(path);
    if (options.headingFile) CheckNotHeadingFile(*options.headingFile, path);
  }
  const std::string heading = GivenHeading(options);

  const InterleaveLayout layout{.every = options.every,
                                .gapBetweenGroups = options.gap,
                                .lfBreaks = options.lfBreaks,
                                .headerLines = options.headerLines};
  Output output = options.output ? Output(*options.output) : Output();
  for (const std::string& path : options.inputs) output.CheckNotInput(path);
  BackgroundWriter writer(output);
  Buffers buffers;
  for (const std::string& path : options.inputs) {
    const std::size_t headerLines = ConvertInput(path, heading, layout, buffers, writer);
    if (headerLines > 0 && headerLines < options.headerLines)
      std::cerr << "quelvaro-cli: " << DisplayName(path) << ": warning: only " << headerLines
                << (headerLines == 1 ? " line" : " lines") << ", fewer than the "
                << options.headerLines << " header lines; no rows\n";
  }
  writer.Write(buffers.out);
  writer.Finish();
  output.Commit();
}

}  // namespace quelvaro::cli

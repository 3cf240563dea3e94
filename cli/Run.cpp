#include "Run.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Encoding.h"
#include "Files.h"
#include "Interleave.h"
#include "Scan.h"
#include "Terminal.h"
#include "Writer.h"

namespace quelvaro::cli {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::size_t kReadSize = 64 * 1024;
// Output gathers in memory up to about this much before it is written.
constexpr std::size_t kWriteSize = 1024 * 1024;
// A heading file is read whole; one larger than this is no heading.
constexpr std::size_t kMaxHeadingFile = 16 * 1024 * 1024;
// A heading at least this large is held once, not again in the output.
constexpr std::size_t kLargeHeading = 1024 * 1024;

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
std::size_t PieceSize(const InterleaveStream<char>& stream) {
  const std::size_t perByte = stream.Heading().size() + 8;
  return std::clamp<std::size_t>(kWriteSize / perByte, 1, kReadSize);
}

std::string UnclosedMessage(std::uint64_t line) {
  return "a quoted field is not closed at the end; its record begins on line " +
         std::to_string(line);
}

// One input streamed to the output.
class Conversion {
 public:
  Conversion(const std::string& path, const InterleaveLayout& layout, const InputEncoding& encoding,
             Buffers& buffers, BackgroundWriter& writer)
      : path_(path),
        layout_(layout),
        encoding_(encoding),
        buffers_(buffers),
        writer_(writer),
        fd_(OpenInput(path)),
        in_(buffers.in.get()),
        outputStart_(buffers.out.size()) {}

  // Writes the input under `heading`, or under its own first lines with -n;
  // returns how many of its lines became its heading.
  std::size_t Run(const std::string& heading) {
    ReadStart();
    if (layout_.headerLines == 0) {
      ConvertRows(heading, layout_);
      return 0;
    }
    // Header records may hold breaks inside quotes: the stream itself takes
    // them from the start of the input.
    if (layout_.recordDelimiter) return ConvertRows({}, layout_);
    std::size_t lines = 0;
    std::string own = ReadHeaderLines(lines);
    InterleaveLayout rows = layout_;
    rows.headerLines = 0;
    ConvertRows(std::move(own), rows);
    return lines;
  }

 private:
  // Enough of the start to see a byte order mark, however the reads fall.
  void ReadStart() {
    for (std::size_t got = 1; size_ < kBom.size() && got > 0; size_ += got)
      got = Read(in_ + size_, kReadSize - size_);
    const std::string_view start(in_, size_);
    start_ = start.substr(0, 4);
    bomPending_ = start.starts_with(kBom);
    if (bomPending_ && encoding_.mustNotBeUtf8)
      throw RunError(DisplayName(path_),
                     "starts with a UTF-8 byte order mark, but --encoding is " + encoding_.name);
    at_ = streamStart_ = bomPending_ ? kBom.size() : 0;
    anyText_ = size_ > at_;
  }

  // What is ready goes out when the input pauses (tail -f log |
  // quelvaro-cli), and otherwise once there is plenty.
  std::size_t Read(char* to, std::size_t size) {
    if (!buffers_.out.empty() && InputPauses(fd_.Get())) Write();
    const std::size_t got = ReadSome(fd_.Get(), to, size, path_);
    if (encoding_.mustBeUtf8) CheckUtf8(std::string_view(to, got));
    return got;
  }

  // Each piece read, and at the end (nothing read) that no character is cut.
  void CheckUtf8(std::string_view piece) {
    if (piece.empty() ? !utf8_.Finish() : !utf8_.Feed(piece))
      throw RunError(DisplayName(path_), NotUtf8Message(utf8_.BadOffset()));
  }

  // Refills the used-up buffer; false at the end of the input.
  bool ReadMore() {
    before_ += size_;
    size_ = Read(in_, kReadSize);
    at_ = 0;
    anyText_ = anyText_ || size_ > 0;
    return size_ > 0;
  }

  void Write() {
    writer_.Write(buffers_.out);
    outputStart_ = 0;
  }

  // The mark goes where this input's output starts, once it has any.
  void PlaceBom() {
    if (bomPending_ && buffers_.out.size() > outputStart_) {
      buffers_.out.insert(outputStart_, kBom);
      bomPending_ = false;
    }
  }

  // `offset` counts from the start of the input.
  RunError NulError(std::uint64_t offset) const {
    return RunError(DisplayName(path_), NulMessage(offset, start_));
  }

  // Under -n: the input's first lines, joined by a break, and how many there
  // were. Read up to the end of the last one and no further, the heading is
  // held once while the rows are written.
  std::string ReadHeaderLines(std::size_t& lines) {
    const std::string_view lineBreak = layout_.lfBreaks ? "\n" : "\r\n";
    std::string heading;
    std::size_t begun = 0;
    std::size_t ended = 0;
    bool afterCR = false;  // an LF next completes the CR LF that ended a line
    while (ended < layout_.headerLines && (at_ < size_ || ReadMore())) {
      const char* const last = in_ + size_;
      const char* p = in_ + at_;
      while (p != last && ended < layout_.headerLines) {
        if (std::exchange(afterCR, false) && *p == '\n') {
          ++p;
          continue;
        }
        if (begun == ended && begun++ > 0) heading += lineBreak;
        const char* const stop = FindBreakOrNul(p, last);
        heading.append(p, stop);
        p = stop;
        if (p == last) break;
        if (*p == '\0') throw NulError(before_ + static_cast<std::uint64_t>(p - in_));
        afterCR = *p++ == '\r';
        ++ended;
      }
      at_ = static_cast<std::size_t>(p - in_);
    }
    if (afterCR && (at_ < size_ || ReadMore()) && in_[at_] == '\n') ++at_;
    streamStart_ = before_ + at_;
    lines = begun;
    return heading;
  }

  // Returns how many of the input's own rows became its heading.
  std::size_t ConvertRows(std::string heading, const InterleaveLayout& rows) {
    // A large heading is held once: the stream writes a NUL where it goes
    // (rows hold none), and the writer puts the heading in its place.
    const bool large = heading.size() >= kLargeHeading;
    if (large) {
      Write();
      writer_.PutAtEachNul(std::move(heading));
      heading.assign(1, '\0');
    }
    InterleaveStream<char> stream(std::move(heading), rows);
    while (at_ < size_ || ReadMore()) {
      const std::size_t piece = std::min(size_ - at_, PieceSize(stream));
      if (!stream.Feed(std::string_view(in_ + at_, piece), buffers_.out))
        throw NulError(*stream.NulOffset() + streamStart_);
      at_ += piece;
      PlaceBom();
      if (buffers_.out.size() >= kWriteSize) Write();
    }
    stream.Finish(buffers_.out);
    if (const auto line = stream.UnclosedQuoteLine())
      throw RunError(DisplayName(path_), UnclosedMessage(*line));
    PlaceBom();
    if (large) {
      Write();
      writer_.PutAtEachNul(std::nullopt);
    }
    return stream.HeaderRowsRead();
  }

  const std::string& path_;
  const InterleaveLayout layout_;
  const InputEncoding& encoding_;
  Utf8Check utf8_;
  Buffers& buffers_;
  BackgroundWriter& writer_;
  const Fd fd_;
  char* const in_;
  std::size_t size_ = 0;           // bytes in in_
  std::size_t at_ = 0;             // the next byte of in_ to use
  std::uint64_t before_ = 0;       // bytes of the input before in_[0]
  std::uint64_t streamStart_ = 0;  // where the stream's text starts in the input
  std::string start_;              // the first bytes, to tell UTF-16 by
  std::size_t outputStart_;        // where this input's output starts in buffers_.out
  bool bomPending_ = false;
  bool anyText_ = false;
};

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
                                .headerLines = options.headerLines,
                                .recordDelimiter = options.recordDelimiter};
  const InputEncoding encoding{
      .name = options.encoding,
      .mustBeUtf8 = options.heading && options.encoding == kUtf8 && HasNonAscii(heading),
      .mustNotBeUtf8 = options.heading && options.encoding != kUtf8 && HasNonAscii(heading)};
  Output output =
      options.output ? Output(*options.output) : Output(*FindEncoding(options.encoding));
  for (const std::string& path : options.inputs) output.CheckNotInput(path);
  BackgroundWriter writer(output);
  Buffers buffers;
  for (const std::string& path : options.inputs) {
    const std::size_t headerLines =
        Conversion(path, layout, encoding, buffers, writer).Run(heading);
    if (headerLines > 0 && headerLines < options.headerLines) {
      const std::string rows = options.recordDelimiter ? " record" : " line";
      SayError(DisplayName(path) + ": warning: only " + std::to_string(headerLines) + rows +
               (headerLines == 1 ? "" : "s") + ", fewer than the " +
               std::to_string(options.headerLines) + " header" + rows + "s; no rows");
    }
  }
  writer.Write(buffers.out);
  writer.Finish();
  output.Commit();
}

}  // namespace quelvaro::cli

#include "Run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Encoding.h"
#include "Files.h"
#include "Heading.h"
#include "InputEncoding.h"
#include "InputText.h"
#include "Interleave.h"
#include "Scan.h"
#include "Terminal.h"
#include "TextBuffer.h"
#include "Utf16.h"
#include "Utf16Inputs.h"
#include "Writer.h"

namespace quelvaro::cli {

namespace {

constexpr std::size_t kReadSize = 64 * 1024;
// Output gathers in memory up to about this much before it is written.
constexpr std::size_t kWriteSize = 1024 * 1024;
// A whole row waits at most about this long before it is written, however
// the input comes: at its own pace a pipe can bring a row every few
// milliseconds and never pause.
constexpr std::chrono::milliseconds kLatency{20};
// A heading at least this large is held once, not again in the output.
constexpr std::size_t kLargeHeading = 1024 * 1024;

struct Buffers {
  // Room for what one piece adds to a full buffer, made once: growing into
  // it moves nothing, and the memory is taken only as it is written.
  Buffers() { out.reserve(2 * kWriteSize); }

  std::unique_ptr<char[]> in = std::make_unique_for_overwrite<char[]>(kReadSize);
  TextBuffer<char> out;
  // How much of `out` ends at a row's end: what may be written without
  // leaving a row cut when an input fails further on.
  std::size_t whole = 0;
  // Whether an input before wrote rows.
  bool anyRows = false;
  // When the first of the whole rows not yet written was made.
  std::chrono::steady_clock::time_point wholeSince;

  // The whole rows handed to the writer; the row in progress stays.
  void WriteWhole(BackgroundWriter& writer) { WriteFirst(whole, writer); }

  // The first `size` bytes of `out` handed to the writer.
  void WriteFirst(std::size_t size, BackgroundWriter& writer) {
    writer.Write(out, size);
    whole -= std::min(whole, size);
  }
};

// How many units of the input to feed at once so that it writes at most
// about kWriteSize: one unit of input (a lone break) can write a whole
// heading, an empty line before it, and three breaks.
template <class CharT>
std::size_t PieceSize(const InterleaveStream<CharT>& stream) {
  const std::size_t perUnit = (stream.Heading().size() + 8) * sizeof(CharT);
  return std::clamp<std::size_t>(kWriteSize / perUnit, 1, kReadSize / sizeof(CharT));
}

// The byte order mark as a UTF-16 unit in the machine's byte order.
std::string_view UnitsBom() {
  static constexpr char16_t kMark = u'\uFEFF';
  return {reinterpret_cast<const char*>(&kMark), sizeof kMark};
}

std::string UnclosedMessage(std::uint64_t line) {
  return "a quoted field is not closed at the end; its record begins on line " +
         std::to_string(line);
}

// One input streamed to the output.
class Conversion {
 public:
  Conversion(const std::string& path, const InterleaveLayout& layout, const InputEncoding& encoding,
             Utf16Inputs& utf16, Buffers& buffers, BackgroundWriter& writer)
      : path_(path),
        layout_(layout),
        encoding_(encoding),
        check_(encoding.encoding),
        utf16_(utf16),
        buffers_(buffers),
        writer_(writer),
        input_(path),
        canPause_(CanPause(input_.Descriptor())),
        in_(buffers.in.get()),
        outputStart_(buffers.out.size()) {}

  // Writes the input under `heading`, or under its own first lines with -n;
  // returns how many of its lines became its heading.
  std::size_t Run(const std::string& heading) {
    ReadStart();
    if (layout_.headerLines == 0) {
      ConvertRows(TextBuffer<char>(heading), layout_);
      return 0;
    }
    std::size_t lines = 0;
    TextBuffer<char> own = ReadHeaderLines(lines);
    InterleaveLayout rows = layout_;
    rows.headerLines = 0;
    ConvertRows(std::move(own), rows);
    return lines;
  }

 private:
  // Enough of the start to see whether a byte order mark is there, however
  // the reads fall: no more once a byte rules it out. Under a double-byte
  // encoding more may follow, to look for UTF-8 (LookAtStart).
  void ReadStart() {
    ReadAsUtf16IfItIs();
    if (encoding_.mustNotReadAsUtf8) look_.emplace();
    const std::string_view bom = Bom();
    for (std::size_t got = 1;
         size_ < bom.size() && got > 0 && bom.starts_with(std::string_view(in_, size_));
         size_ += got)
      got = Read(in_ + size_, kReadSize - size_);
    // Only the output's start carries a mark: a later input's would land
    // inside a heading.
    const bool marked = std::string_view(in_, size_).starts_with(bom);
    if (marked && encoding_.mustNotBeUtf8 && !utf16Input_)
      throw RunError(DisplayName(path_), "starts with a UTF-8 byte order mark, but --encoding is " +
                                             std::string(encoding_.encoding.name));
    LookAtStart();
    start_ = std::string_view(in_, size_).substr(0, 256);
    bomPending_ = marked && !buffers_.anyRows;
    at_ = streamStart_ = marked ? bom.size() : 0;
    anyText_ = size_ > at_;
  }

  // UTF-16 is read as UTF-8, its byte order mark too, or as units when it
  // is interleaved as it is; checked as it is read, it needs no check of
  // its own.
  void ReadAsUtf16IfItIs() {
    const Mark mark = input_.ReadMark();
    if (const auto order = utf16_.OrderOf(path_, mark, input_.Empty())) {
      units_ = utf16_.ReadsUnits();
      input_.ReadAsUtf16(*order, units_);
      checked_ = false;
      utf16Input_ = true;
    }
  }

  // The byte order mark as the input is read.
  std::string_view Bom() const { return units_ ? UnitsBom() : kBom; }

  // Reads on while more could tell whether the input is UTF-8, and refuses
  // it, before any of its rows is written, when it reads so. The look stops
  // at the input's end or a fault, with the buffer (kReadSize) full, and
  // kLatency after it began, sooner when the input pauses: a pipe's rows are
  // not held back. An input that has not told by then is taken as the
  // encoding named, its bytes still checked for it.
  void LookAtStart() {
    if (!look_) return;
    const auto until = std::chrono::steady_clock::now() + kLatency;
    while (look_->Undecided() && !ended_ && !failure_ && size_ < kReadSize && KeepsComing(until))
      size_ += Read(in_ + size_, kReadSize - size_);
    if (look_->ReadsAsUtf8(ended_, failure_.has_value()))
      throw RunError(DisplayName(path_), ReadsAsUtf8Message(encoding_.encoding));
    look_.reset();
  }

  // Whether the input has more to read before `until`: waits until then
  // when it has nothing yet.
  bool KeepsComing(std::chrono::steady_clock::time_point until) const {
    using namespace std::chrono;
    const auto left = duration_cast<milliseconds>(until - steady_clock::now());
    return left.count() > 0 && !Pauses(static_cast<int>(left.count()));
  }

  // Whether the input stays with nothing to read for `milliseconds`; a file
  // never does, and is not asked.
  bool Pauses(int milliseconds) const {
    return canPause_ && InputPauses(input_.Descriptor(), milliseconds);
  }

  // Whole rows go out once there is plenty (kWriteSize), and otherwise at
  // the latest kLatency after they were made, sooner when the input pauses
  // first (tail -f log | quelvaro-cli). A piece that fails a check is cut
  // where the fault is: what comes before it is used, and the failure is
  // thrown once that is done (ReadMore).
  std::size_t Read(char* to, std::size_t size) {
    if (buffers_.whole > 0) WriteWholeInTime();
    const std::size_t got = input_.Read(to, size);
    ended_ = got == 0;
    if (look_) look_->Feed(std::string_view(to, got));
    const std::uint64_t offset = read_;
    read_ += got;
    if (checked_ && !Check(std::string_view(to, got))) {
      const auto valid =
          static_cast<std::size_t>(std::clamp(check_.BadOffset(), offset, read_) - offset);
      failure_ = RunError(DisplayName(path_),
                          NotInEncodingMessage(encoding_.encoding, check_.BadOffset(),
                                               std::string_view(to + valid, got - valid)));
      return valid;
    }
    return got;
  }

  // Each piece read, and at the end (nothing read) that no character is cut.
  bool Check(std::string_view piece) {
    return piece.empty() ? check_.Finish() : check_.Feed(piece);
  }

  // Refills the used-up buffer; false at the end of the input. Throws the
  // failure of the input once everything before it has been used.
  bool ReadMore() {
    if (failure_) throw *failure_;
    before_ += size_;
    size_ = Read(in_, kReadSize);
    at_ = 0;
    if (size_ == 0 && failure_) throw *failure_;
    anyText_ = anyText_ || size_ > 0;
    return size_ > 0;
  }

  // Whole rows go out; a row in progress goes too when it alone fills the
  // buffer, so that a row of any length takes little memory.
  void Write() {
    buffers_.WriteFirst(buffers_.whole > 0 ? buffers_.whole : buffers_.out.size(), writer_);
    outputStart_ = 0;
  }

  // Before a read that may wait: the whole rows go out if their time is up,
  // or when it is up while the input has nothing to read.
  void WriteWholeInTime() {
    using namespace std::chrono;
    const auto left =
        duration_cast<milliseconds>(buffers_.wholeSince + kLatency - steady_clock::now());
    if (left.count() <= 0 || Pauses(static_cast<int>(left.count()))) {
      buffers_.WriteWhole(writer_);
      outputStart_ = 0;
    }
  }

  // What the stream's last call ended with whole rows, and the mark where
  // this input's output starts.
  template <class CharT>
  void TakeWholeRows(const InterleaveStream<CharT>& stream) {
    if (const auto end = stream.WholeRowsEnd()) {
      if (buffers_.whole == 0) buffers_.wholeSince = std::chrono::steady_clock::now();
      buffers_.whole = *end * sizeof(CharT);
    }
    PlaceBom();
  }

  // The mark goes where this input's output starts, once it has any.
  void PlaceBom() {
    if (bomPending_ && buffers_.out.size() > outputStart_) {
      buffers_.out.insert(outputStart_, Bom());
      if (buffers_.whole > outputStart_) buffers_.whole += Bom().size();
      bomPending_ = false;
    }
  }

  // `offset` counts from the start of the input.
  RunError NulError(std::uint64_t offset) const {
    return RunError(DisplayName(path_), NulMessage(offset, start_));
  }

  // Under -n: the input's first lines (records, whose quoted fields keep
  // their breaks as given), joined by a break, and how many there were. Read
  // up to the end of the last one and no further, the heading is held once
  // while the rows are written, and once while it grows, however long its
  // lines and however the reads fall (TextBuffer).
  TextBuffer<char> ReadHeaderLines(std::size_t& lines) {
    const std::string_view lineBreak = layout_.lfBreaks ? "\n" : "\r\n";
    std::optional<RecordScanner<char>> records;
    if (layout_.recordDelimiter) records.emplace(*layout_.recordDelimiter, layout_.characters);
    TextBuffer<char> heading;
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
        if (begun == ended && begun++ > 0) heading.append(lineBreak);
        const char* const stop = records ? records->FindEnd(p, last) : FindBreakOrNul(p, last);
        heading.append(p, stop);
        p = stop;
        if (p == last) break;
        if (*p == '\0') throw NulError(before_ + static_cast<std::uint64_t>(p - in_));
        afterCR = *p++ == '\r';
        ++ended;
        if (records) records->EndRecord();
      }
      at_ = static_cast<std::size_t>(p - in_);
    }
    if (records && records->InQuotes())
      throw RunError(DisplayName(path_), UnclosedMessage(records->RecordLine()));
    if (records) headerLineCount_ = records->RecordLine() - 1;
    if (afterCR && (at_ < size_ || ReadMore()) && in_[at_] == '\n') ++at_;
    streamStart_ = before_ + at_;
    lines = begun;
    return heading;
  }

  // Returns how many of the input's own rows became its heading.
  std::size_t ConvertRows(TextBuffer<char> heading, const InterleaveLayout& rows) {
    InterleaveLayout layout = rows;
    layout.groupsBefore = buffers_.anyRows;
    if (units_) {
      InterleaveStream<char16_t> stream(ToUtf16(heading), layout);
      UnitsInBytes<char16_t> out(buffers_.out);
      FeedAll(stream, out);
      buffers_.anyRows = buffers_.anyRows || stream.Rows() > 0;
      return 0;
    }
    // A large heading is held once: the stream writes a NUL where it goes
    // (rows hold none), and the writer puts the heading in its place. So
    // does one written as UTF-16, which is then encoded once, not each time.
    const bool standIn = heading.size() >= kLargeHeading || utf16_.OutputWritesUtf16();
    if (standIn) {
      Write();
      writer_.PutAtEachNul(std::move(heading));
      heading.clear();
      heading.append(std::string_view("", 1));
    }
    InterleaveStream<char> stream(std::string(std::string_view(heading)), layout);
    FeedAll(stream, buffers_.out);
    if (const auto line = stream.UnclosedQuoteLine())
      throw RunError(DisplayName(path_), UnclosedMessage(*line + headerLineCount_));
    if (standIn) {
      Write();
      writer_.PutAtEachNul(std::nullopt);
    }
    buffers_.anyRows = buffers_.anyRows || stream.Rows() > 0;
    return stream.HeaderRowsRead();
  }

  // The rest of the input through `stream`, which appends to `out`, the
  // output buffer as units of its own.
  template <class CharT, class Out>
  void FeedAll(InterleaveStream<CharT>& stream, Out& out) {
    while (at_ < size_ || ReadMore()) {
      const std::size_t piece = std::min((size_ - at_) / sizeof(CharT), PieceSize(stream));
      const bool fed =
          stream.Feed(TextView<CharT>(reinterpret_cast<const CharT*>(in_ + at_), piece), out);
      TakeWholeRows(stream);
      if (!fed) throw NulError(*stream.NulOffset() * sizeof(CharT) + streamStart_);
      at_ += piece * sizeof(CharT);
      if (buffers_.out.size() >= kWriteSize) Write();
    }
    stream.Finish(out);
    TakeWholeRows(stream);
  }

  const std::string& path_;
  const InterleaveLayout layout_;
  const InputEncoding& encoding_;
  EncodingCheck check_;
  bool checked_ = encoding_.mustBeChecked;
  Utf16Inputs& utf16_;
  Buffers& buffers_;
  BackgroundWriter& writer_;
  InputText input_;
  const bool canPause_;  // reading input_ can wait for a writer
  char* const in_;
  std::size_t size_ = 0;               // bytes in in_
  std::size_t at_ = 0;                 // the next byte of in_ to use
  std::uint64_t before_ = 0;           // bytes of the input before in_[0]
  std::uint64_t read_ = 0;             // bytes of the input read so far
  std::uint64_t headerLineCount_ = 0;  // lines the header records took, breaks in quotes too
  std::optional<RunError> failure_;    // found in what was read; thrown once the rest is used
  std::uint64_t streamStart_ = 0;      // where the stream's text starts in the input
  std::string start_;                  // the first bytes, to tell UTF-16 by
  std::size_t outputStart_;            // where this input's output starts in buffers_.out
  bool bomPending_ = false;
  bool utf16Input_ = false;  // the input is UTF-16, read as UTF-8 or as units
  bool units_ = false;       // read as UTF-16 units, interleaved as they are
  bool anyText_ = false;
  bool ended_ = false;            // the last read found the input's end
  std::optional<Utf8Look> look_;  // while the start is looked at for UTF-8
};

std::string FewHeaderRowsWarning(const std::string& path, std::size_t headerLines,
                                 const Options& options) {
  const std::string rows = options.recordDelimiter ? " record" : " line";
  return DisplayName(path) + ": warning: only " + std::to_string(headerLines) + rows +
         (headerLines == 1 ? "" : "s") + ", fewer than the " + std::to_string(options.headerLines) +
         " header" + rows + "s; no rows";
}

// When an input fails, what was whole before the fault is written all the
// same: every earlier input, and the whole rows of the failing one. A
// failure of the output itself, found again here, gives way to the first.
void KeepWholeRows(Buffers& buffers, BackgroundWriter& writer) noexcept {
  try {
    buffers.out.resize(buffers.whole);
    writer.Write(buffers.out);
    writer.Finish();
  } catch (...) {
  }
}

// Every input can be opened, and none is the heading file.
void CheckInputs(const Options& options) {
  for (const std::string& path : options.inputs) {
    CheckInput(path);
    if (options.headingFile) CheckNotHeadingFile(*options.headingFile, path);
  }
}

InterleaveLayout LayoutOf(const Options& options, const Encoding& encoding) {
  return {.every = options.every,
          .gapBetweenGroups = options.gap,
          .lfBreaks = options.lfBreaks,
          .headerLines = options.headerLines,
          .recordDelimiter = options.recordDelimiter,
          .characters = encoding.characters};
}

}  // namespace

void Run(const Options& options) {
  CheckInputs(options);
  const Encoding& named = *FindEncoding(options.encoding);
  const std::string heading = GivenHeading(options, named);
  const bool given = options.heading || options.headingFile;
  const InterleaveLayout layout = LayoutOf(options, named);
  const InputEncoding encoding = InputEncodingUnder(named, heading, given);
  // As an input "-" is standard input, so as the output it is standard output.
  Output output =
      options.output && *options.output != "-" ? Output(*options.output) : Output(named);
  for (const std::string& path : options.inputs) output.CheckNotInput(path);
  const bool plainRows =
      !options.recordDelimiter && options.headerLines == 0 && heading.size() < kLargeHeading;
  Utf16Inputs utf16(named, options.encodingNamed, heading, plainRows, output);
  BackgroundWriter writer(output);
  Buffers buffers;
  try {
    for (const std::string& path : options.inputs) {
      const std::size_t headerLines =
          Conversion(path, layout, encoding, utf16, buffers, writer).Run(heading);
      if (headerLines > 0 && headerLines < options.headerLines)
        SayError(FewHeaderRowsWarning(path, headerLines, options));
    }
  } catch (const RunError&) {
    KeepWholeRows(buffers, writer);
    throw;
  }
  writer.Write(buffers.out);
  writer.Finish();
  output.Commit();
}

}  // namespace quelvaro::cli

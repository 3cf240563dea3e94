#include "Interleave.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "CopyLine.h"

namespace quelvaro {

namespace {

template <class CharT>
constexpr CharT kCRLF[] = {kCR<CharT>, kLF<CharT>};

template <class CharT>
CharT* PutCRLF(CharT* out) {
  out[0] = kCR<CharT>;
  out[1] = kLF<CharT>;
  return out + 2;
}

std::size_t CheckedSize(std::size_t rows, std::size_t perRow, std::size_t rowChars) {
  std::size_t size = 0;
  if (__builtin_mul_overflow(rows, perRow, &size) || __builtin_add_overflow(size, rowChars, &size))
    throw std::length_error("the result is too large");
  return size;
}

// The source is interleaved a stretch of about this many code units at a
// time: counted, then copied while it is still in the processor's cache.
constexpr std::size_t kStretch = 32 * 1024;

// The end of the stretch that starts at first: the end of the line that
// holds its nominal end, break included.
template <class CharT>
const CharT* StretchEnd(const CharT* first, const CharT* last) {
  if (static_cast<std::size_t>(last - first) <= kStretch) return last;
  const CharT* p = FindBreakOrNul(first + kStretch, last);
  if (p != last && *p == kCR<CharT>) ++p;
  if (p != last && *p == kLF<CharT>) ++p;
  return p;
}

// How large a result will likely be, from what the first `read` units of
// the source gave: the same rate for the `left` units still to come, with a
// margin.
std::size_t Projected(std::size_t written, std::ptrdiff_t read, std::ptrdiff_t left) {
  if (read == 0) return 0;
  const double rest =
      static_cast<double>(written) / static_cast<double>(read) * static_cast<double>(left) * 1.125;
  const double total = static_cast<double>(written) + rest;
  return total < 1e15 ? static_cast<std::size_t>(total) : 0;
}

}  // namespace

template <class CharT>
void InterleaveTitle(TextView<CharT> source, TextView<CharT> insert, Text<CharT>& result) {
  // The heading and its break, padded to whole registers.
  constexpr std::size_t kBlock = kHeadingBlockBytes / sizeof(CharT);
  Text<CharT> heading(insert);
  heading.append(kCRLF<CharT>, 2);
  const std::size_t headingSize = heading.size();
  heading.resize((headingSize + kBlock - 1) / kBlock * kBlock);

  // The source is read once: each line is copied while its end is looked
  // for, and the buffer grows when the next line might not fit. Only the part
  // of the buffer beyond its old size is filled before it is overwritten, so
  // a buffer in use costs no more than one write of the result.
  const CharT* const first = source.data();
  const CharT* const end = first + source.size();
  const CharT* p = first;
  std::size_t size = 0;
  while (p != end && *p != kNul<CharT>) {
    const CharT* const stop = StretchEnd(p, end);
    while (p != stop && *p != kNul<CharT>) {
      const std::size_t need = CheckedSize(
          1, size,
          CheckedSize(1, headingSize + 2 + kCopyOverrun, static_cast<std::size_t>(stop - p)));
      if (result.size() < need) result.resize(std::max(need, Projected(size, p - first, end - p)));
      const Interleaved<CharT> done =
          InterleaveLines(p, stop, heading.data(), headingSize, false, result.data() + size,
                          result.data() + result.size());
      size = static_cast<std::size_t>(done.to - result.data());
      p = done.from;
    }
  }
  result.resize(size);
}

template <class CharT>
InterleaveStream<CharT>::InterleaveStream(Text<CharT> heading, InterleaveLayout layout)
    : heading_(std::move(heading)),
      layout_(layout),
      lineBreak_(layout.lfBreaks ? TextView<CharT>(kCRLF<CharT> + 1, 1)
                                 : TextView<CharT>(kCRLF<CharT>, 2)),
      headerLinesLeft_(layout.headerLines) {
  if (layout_.every == 0) throw std::invalid_argument("every must be at least 1");
  if (layout_.recordDelimiter)
    records_.emplace(static_cast<CharT>(static_cast<unsigned char>(*layout_.recordDelimiter)),
                     sizeof(CharT) == 1 ? layout_.characters : ByteCharacters::kSingle);
}

template <class CharT>
bool IsBreak(CharT c) {
  return c == kCR<CharT> || c == kLF<CharT>;
}

// Just after the last break of [first, last), or first when there is none.
template <class CharT>
const CharT* AfterLastBreak(const CharT* first, const CharT* last) {
  while (last != first && !IsBreak(last[-1])) --last;
  return last;
}

// The whole lines at the start of [first, end) in one go, copied as they are
// looked at; returns where they end. A line that a NUL cuts is left alone.
template <class CharT>
template <class Out>
const CharT* InterleaveStream<CharT>::FeedWholeLines(const CharT* first, const CharT* end,
                                                     Out& out) {
  const CharT* const last = AfterLastBreak(first, end);
  if (last == first) return first;
  EndHeading();
  const CharT* const blocks = HeadingBlocks();
  const std::size_t headingSize = heading_.size();
  const CharT* p = first;
  std::size_t size = out.size();
  std::size_t lines = 0;
  while (p != last && *p != kNul<CharT>) {
    const auto rest = static_cast<std::size_t>(last - p);
    const std::size_t need = CheckedSize(1, size, headingSize + 2 + kCopyOverrun + rest);
    // Rows of an ordinary sheet are longer than their heading, so room for
    // about twice the rest mostly does in one go.
    if (out.size() < need) out.resize(CheckedSize(1, need, rest));
    const Interleaved<CharT> done = InterleaveLines(p, last, blocks, headingSize, layout_.lfBreaks,
                                                    out.data() + size, out.data() + out.size());
    size = static_cast<std::size_t>(done.to - out.data());
    p = done.from;
    lines += done.lines;
  }
  afterCR_ = p == last && last[-1] == kCR<CharT>;
  if (p != last && p != first && !IsBreak(p[-1])) {
    // A NUL within a line: the line went out whole, with a break; it is taken
    // back, for the caller to end the source in it.
    const CharT* start = p;
    while (start != first && !IsBreak(start[-1])) --start;
    size -= headingSize + static_cast<std::size_t>(p - start) + lineBreak_.size();
    --lines;
    p = start;
  }
  out.resize(size);
  rows_ += lines;
  if (lines > 0) wholeRowsEnd_ = size;
  return p;
}

// The whole heading, with its break, padded to whole blocks for the copies.
template <class CharT>
const CharT* InterleaveStream<CharT>::HeadingBlocks() {
  constexpr std::size_t kBlock = kHeadingBlockBytes / sizeof(CharT);
  if (headingBlocks_.empty()) {
    headingBlocks_ = heading_;
    headingBlocks_.resize((heading_.size() + kBlock - 1) / kBlock * kBlock);
  }
  return headingBlocks_.data();
}

// The whole records at the start of [p, end) that InterleaveRecords takes,
// each with its heading and break, counted in `rows`; returns where they end.
template <class CharT>
template <class Out>
const CharT* InterleaveStream<CharT>::FeedRecordsByBits(const CharT* p, const CharT* end, Out& out,
                                                        std::uint64_t& rows) {
  if constexpr (std::is_same_v<CharT, char>) {
    if (!records_->UnitsStandAlone()) return p;
    const CharT* const blocks = HeadingBlocks();
    const std::size_t headingSize = heading_.size();
    std::size_t size = out.size();
    for (;;) {
      const auto rest = static_cast<std::size_t>(end - p);
      const std::size_t need = CheckedSize(1, size, headingSize + 2 + kCopyOverrun + rest);
      if (out.size() < need) out.resize(CheckedSize(1, need, rest));
      const InterleavedRecords done =
          InterleaveRecords(p, end, *layout_.recordDelimiter, blocks, headingSize, layout_.lfBreaks,
                            out.data() + size, out.data() + out.size());
      size = static_cast<std::size_t>(done.to - out.data());
      records_->SkipRecords(done.records, done.innerBreaks);
      rows += done.records;
      if (done.from == p) break;
      p = done.from;
      afterCR_ = p == end && p[-1] == kCR<CharT>;
    }
    out.resize(size);
  }
  return p;
}

// The whole records at the start of [p, end), each with its heading and
// break; returns where they end. A record that goes on past the piece, or
// holds a NUL, is left to the caller, and the scanner as it was before it.
template <class CharT>
template <class Out>
const CharT* InterleaveStream<CharT>::FeedWholeRecords(const CharT* p, const CharT* end, Out& out) {
  EndHeading();
  std::uint64_t rows = 0;
  while (p != end && *p != kNul<CharT>) {
    p = FeedRecordsByBits(p, end, out, rows);
    if (p == end || *p == kNul<CharT>) break;
    const RecordScanner<CharT> before = *records_;
    const CharT* const stop = records_->FindEnd(p, end);
    if (stop == end || *stop == kNul<CharT>) {
      *records_ = before;
      break;
    }
    // The heading, the record and a break, put in place at once.
    const std::size_t at = out.size();
    out.resize(CheckedSize(1, at + heading_.size() + lineBreak_.size(),
                           static_cast<std::size_t>(stop - p)));
    std::copy(lineBreak_.begin(), lineBreak_.end(),
              std::copy(p, stop, std::copy(heading_.begin(), heading_.end(), out.data() + at)));
    ++rows;
    records_->EndRecord();
    p = stop + 1;
    if (*stop == kCR<CharT>) {
      if (p == end)
        afterCR_ = true;
      else if (*p == kLF<CharT>)
        ++p;
    }
  }
  rows_ += rows;
  if (rows > 0) wholeRowsEnd_ = out.size();
  return p;
}

template <class CharT>
template <class Out>
bool InterleaveStream<CharT>::Feed(TextView<CharT> piece, Out& out) {
  wholeRowsEnd_.reset();
  if (nulOffset_) return false;
  const CharT* p = piece.data();
  const CharT* const end = p + piece.size();
  while (p != end) {
    if (afterCR_) {
      afterCR_ = false;
      if (*p == kLF<CharT>) {
        ++p;
        continue;
      }
    }
    if (*p == kNul<CharT>) {
      nulOffset_ = consumed_ + static_cast<std::uint64_t>(p - piece.data());
      return false;
    }
    if (!inLine_ && SimpleRows()) {
      const CharT* const next =
          records_ ? FeedWholeRecords(p, end, out) : FeedWholeLines(p, end, out);
      if (next != p) {
        p = next;
        continue;
      }
    }
    if (!inLine_) BeginLine(out);
    const CharT* const stop = records_ ? records_->FindEnd(p, end) : FindBreakOrNul(p, end);
    AppendToLine(p, stop, out);
    p = stop;
    if (p == end || *p == kNul<CharT>) continue;
    afterCR_ = *p == kCR<CharT>;
    ++p;
    EndLine(out);
    if (records_) records_->EndRecord();
  }
  consumed_ += piece.size();
  return true;
}

template <class CharT>
template <class Out>
void InterleaveStream<CharT>::Finish(Out& out) {
  wholeRowsEnd_.reset();
  if (records_ && !nulOffset_ && records_->InQuotes()) unclosedQuoteLine_ = records_->RecordLine();
  if (inLine_) EndLine(out);
  if (unclosedQuoteLine_) wholeRowsEnd_.reset();  // a record cut off inside quotes is no whole row
}

// The heading is whole now: its break is joined to it once.
template <class CharT>
void InterleaveStream<CharT>::EndHeading() {
  if (headingEnded_) return;
  AppendBreak(heading_);
  headingEnded_ = true;
}

template <class CharT>
template <class Out>
void InterleaveStream<CharT>::BeginLine(Out& out) {
  inLine_ = true;
  if (headerLinesLeft_ > 0) {
    if (headerLinesRead_++ > 0) AppendBreak(heading_);
    return;
  }
  if (rowInGroup_ == 0) {
    if (layout_.gapBetweenGroups && (rows_ > 0 || layout_.groupsBefore)) AppendBreak(out);
    EndHeading();
    out.append(heading_);
  }
  if (++rowInGroup_ == layout_.every) rowInGroup_ = 0;
  ++rows_;
}

template <class CharT>
template <class Out>
void InterleaveStream<CharT>::EndLine(Out& out) {
  inLine_ = false;
  if (headerLinesLeft_ > 0) {
    --headerLinesLeft_;
    return;
  }
  AppendBreak(out);
  wholeRowsEnd_ = out.size();
}

template void InterleaveTitle(TextView<char>, TextView<char>, Text<char>&);
template void InterleaveTitle(TextView<char16_t>, TextView<char16_t>, Text<char16_t>&);
template class InterleaveStream<char>;
template class InterleaveStream<char16_t>;
template bool InterleaveStream<char>::Feed(TextView<char>, Text<char>&);
template bool InterleaveStream<char>::Feed(TextView<char>, TextBuffer<char>&);
template bool InterleaveStream<char16_t>::Feed(TextView<char16_t>, Text<char16_t>&);
template bool InterleaveStream<char16_t>::Feed(TextView<char16_t>, UnitsInBytes<char16_t>&);
template void InterleaveStream<char>::Finish(Text<char>&);
template void InterleaveStream<char>::Finish(TextBuffer<char>&);
template void InterleaveStream<char16_t>::Finish(Text<char16_t>&);
template void InterleaveStream<char16_t>::Finish(UnitsInBytes<char16_t>&);

}  // namespace quelvaro

#include "Interleave.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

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

}  // namespace

template <class CharT>
void InterleaveTitle(TextView<CharT> source, TextView<CharT> insert, Text<CharT>& result) {
  const LineCount count = CountLines(source);
  const std::size_t size = CheckedSize(count.lines, insert.size() + 4, count.chars);
  // Only the part of the buffer beyond its old size is filled before it is
  // overwritten, so a reused buffer costs one write of the result. Each line
  // is copied while its end is looked for, so the source is read once more
  // after it was counted; the copies go a register at a time and may run past
  // the end of what they copy, so the buffer has that much more room until
  // they are done.
  result.resize(CheckedSize(1, size, kCopyOverrun));
  // The heading and its break, padded to whole registers.
  constexpr std::size_t kBlock = kHeadingBlockBytes / sizeof(CharT);
  Text<CharT> heading(insert);
  heading.append(kCRLF<CharT>, 2);
  const std::size_t headingSize = heading.size();
  heading.resize((headingSize + kBlock - 1) / kBlock * kBlock);
  const CharT* const first = source.data();
  InterleaveLines(first, first + source.size(), heading.data(), headingSize, result.data());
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
    records_.emplace(static_cast<CharT>(static_cast<unsigned char>(*layout_.recordDelimiter)));
}

template <class CharT>
bool InterleaveStream<CharT>::Feed(TextView<CharT> piece, Text<CharT>& out) {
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
    if (!inLine_) BeginLine(out);
    const CharT* const stop = records_ ? records_->FindEnd(p, end) : FindBreakOrNul(p, end);
    LineTarget(out).append(p, stop);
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
void InterleaveStream<CharT>::Finish(Text<CharT>& out) {
  if (records_ && !nulOffset_ && records_->InQuotes()) unclosedQuoteLine_ = records_->RecordLine();
  if (inLine_) EndLine(out);
}

template <class CharT>
void InterleaveStream<CharT>::BeginLine(Text<CharT>& out) {
  inLine_ = true;
  if (headerLinesLeft_ > 0) {
    if (headerLinesRead_++ > 0) AppendBreak(heading_);
    return;
  }
  if (rowInGroup_ == 0) {
    if (layout_.gapBetweenGroups && rows_ > 0) AppendBreak(out);
    if (headingLine_.empty()) headingLine_.append(heading_).append(lineBreak_);
    out.append(headingLine_);
  }
  if (++rowInGroup_ == layout_.every) rowInGroup_ = 0;
  ++rows_;
}

template <class CharT>
void InterleaveStream<CharT>::EndLine(Text<CharT>& out) {
  inLine_ = false;
  if (headerLinesLeft_ > 0) {
    --headerLinesLeft_;
    return;
  }
  AppendBreak(out);
}

template void InterleaveTitle(TextView<char>, TextView<char>, Text<char>&);
template void InterleaveTitle(TextView<char16_t>, TextView<char16_t>, Text<char16_t>&);
template class InterleaveStream<char>;
template class InterleaveStream<char16_t>;

}  // namespace quelvaro

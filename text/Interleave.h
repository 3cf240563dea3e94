// The heading goes before every row of the source: the heart of the program.
#pragma once

#include <cstdint>
#include <optional>

#include "Lines.h"
#include "Records.h"
#include "TextBuffer.h"

namespace quelvaro {

// For each line L of SplitLines(source): insert, CR LF, L, CR LF. A source
// without lines gives the empty text. The result is written into `result`,
// whose storage is reused, so a caller that keeps it pays no new allocation.
template <class CharT>
void InterleaveTitle(TextView<CharT> source, TextView<CharT> insert, Text<CharT>& result);

template <class CharT>
Text<CharT> InterleaveTitle(TextView<CharT> source, TextView<CharT> insert) {
  Text<CharT> result;
  InterleaveTitle(source, insert, result);
  return result;
}

// How the streaming form lays out its output. The defaults give exactly what
// InterleaveTitle gives.
struct InterleaveLayout {
  std::size_t every = 1;          // rows under one heading (at least 1)
  bool gapBetweenGroups = false;  // an empty line before every heading but the first
  // The output goes on from groups of an earlier source: with gaps, its
  // first heading gets one too.
  bool groupsBefore = false;
  bool lfBreaks = false;        // LF instead of CR LF for every break written
  std::size_t headerLines = 0;  // the source's own first lines, joined, are the heading
  // When set, the rows are the records of CSV-like text with this delimiter
  // (see Records.h) instead of lines.
  std::optional<char> recordDelimiter;
  // How the source's bytes make characters, so that records end only
  // between them.
  ByteCharacters characters = ByteCharacters::kSingle;
};

// The interleaving fed a piece at a time. Memory does not grow with the source
// or with the length of its lines: what a piece produces is appended to the
// caller's buffer, which the caller empties as it likes. Breaks and NULs are
// recognised across piece boundaries. The buffer is a Text, or a TextBuffer,
// which saves filling the room the output is about to be written into.
template <class CharT>
class InterleaveStream {
 public:
  explicit InterleaveStream(Text<CharT> heading, InterleaveLayout layout = {});

  // Takes the next piece of the source and appends its output to `out`.
  // Returns false once the source has ended at a NUL; later pieces are ignored.
  template <class Out>
  bool Feed(TextView<CharT> piece, Out& out);

  // Ends the source: a last line without a break of its own gets one.
  template <class Out>
  void Finish(Out& out);

  // After Finish, when the source of records ended inside a quoted field: the
  // line its record began on (see RecordScanner::RecordLine).
  std::optional<std::uint64_t> UnclosedQuoteLine() const { return unclosedQuoteLine_; }

  // The size `out` had after the last whole row (its break included) that the
  // last call of Feed or Finish appended; nullopt when that call ended no row.
  // What follows it in `out` is the start of the row still in progress (its
  // heading, and the part of it read so far), so a caller that writes only
  // up to here never leaves a row cut.
  std::optional<std::size_t> WholeRowsEnd() const { return wholeRowsEnd_; }

  // Where the NUL that ended the source stood, in code units from its start.
  std::optional<std::uint64_t> NulOffset() const { return nulOffset_; }

  // The heading in use; with headerLines, what has been read of it so far.
  TextView<CharT> Heading() const {
    return TextView<CharT>(heading_).substr(
        0, heading_.size() - (headingEnded_ ? lineBreak_.size() : 0));
  }

  // Rows of the source written so far (header lines are not rows).
  std::uint64_t Rows() const { return rows_; }

  // Header lines (or records) begun so far.
  std::size_t HeaderRowsRead() const { return headerLinesRead_; }

 private:
  // Each row simply the heading, the row and a break.
  bool SimpleRows() const {
    return headerLinesLeft_ == 0 && layout_.every == 1 && !layout_.gapBetweenGroups;
  }
  template <class Out>
  const CharT* FeedWholeLines(const CharT* first, const CharT* end, Out& out);
  template <class Out>
  const CharT* FeedWholeRecords(const CharT* p, const CharT* end, Out& out);
  template <class Out>
  const CharT* FeedRecordsByBits(const CharT* p, const CharT* end, Out& out, std::uint64_t& rows);
  const CharT* HeadingBlocks();
  void EndHeading();
  template <class Out>
  void BeginLine(Out& out);
  template <class Out>
  void EndLine(Out& out);
  // Part of a line: to the heading while its lines are read, else to `out`.
  template <class Out>
  void AppendToLine(const CharT* first, const CharT* last, Out& out) {
    if (headerLinesLeft_ > 0)
      heading_.append(first, last);
    else
      out.append(first, last);
  }
  template <class Out>
  void AppendBreak(Out& to) const {
    to.append(lineBreak_);
  }

  Text<CharT> heading_;        // with its break, once it is whole (headingEnded_)
  Text<CharT> headingBlocks_;  // the whole heading padded to whole registers
  InterleaveLayout layout_;
  TextView<CharT> lineBreak_;
  std::size_t headerLinesLeft_;
  std::size_t headerLinesRead_ = 0;
  std::size_t rowInGroup_ = 0;
  std::uint64_t rows_ = 0;
  std::uint64_t consumed_ = 0;
  std::optional<std::uint64_t> nulOffset_;
  std::optional<std::size_t> wholeRowsEnd_;
  std::optional<RecordScanner<CharT>> records_;
  std::optional<std::uint64_t> unclosedQuoteLine_;
  bool headingEnded_ = false;
  bool inLine_ = false;
  bool afterCR_ = false;  // the last code unit ended a line with CR: an LF next belongs to it
};

extern template void InterleaveTitle(TextView<char>, TextView<char>, Text<char>&);
extern template void InterleaveTitle(TextView<char16_t>, TextView<char16_t>, Text<char16_t>&);
extern template class InterleaveStream<char>;
extern template class InterleaveStream<char16_t>;
extern template bool InterleaveStream<char>::Feed(TextView<char>, Text<char>&);
extern template bool InterleaveStream<char>::Feed(TextView<char>, TextBuffer<char>&);
extern template bool InterleaveStream<char16_t>::Feed(TextView<char16_t>, Text<char16_t>&);
extern template bool InterleaveStream<char16_t>::Feed(TextView<char16_t>, UnitsInBytes<char16_t>&);
extern template void InterleaveStream<char>::Finish(Text<char>&);
extern template void InterleaveStream<char>::Finish(TextBuffer<char>&);
extern template void InterleaveStream<char16_t>::Finish(Text<char16_t>&);
extern template void InterleaveStream<char16_t>::Finish(UnitsInBytes<char16_t>&);

}  // namespace quelvaro

// Differential fuzzing: the fast text rules (the UTF-8 check among them) against their plain
// references, the streaming interleave against the whole-text one, lines and records, in bytes and
// UTF-16.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "FeedInPieces.h"
#include "Interleave.h"
#include "Reference.h"

namespace {

using quelvaro::InterleaveLayout;
using quelvaro::InterleaveStream;
using quelvaro::Text;

void Check(bool ok) {
  if (!ok) std::abort();
}

template <class CharT, class Out = Text<CharT>>
Text<CharT> StreamInPieces(const Text<CharT>& source, const Text<CharT>& heading,
                           InterleaveLayout layout, std::size_t piece,
                           std::optional<std::uint64_t>* unclosed = nullptr) {
  InterleaveStream<CharT> stream(heading, layout);
  Out out;
  bool going = true;
  for (std::size_t at = 0; at < source.size(); at += piece) {
    const bool fed = stream.Feed(std::basic_string_view<CharT>(source).substr(at, piece), out);
    Check(going || !fed);  // once ended at a NUL, the stream stays ended
    going = fed;
  }
  stream.Finish(out);
  const std::size_t nul = source.find(CharT(0));
  Check(stream.NulOffset() ==
        (nul == Text<CharT>::npos ? std::nullopt : std::optional<std::uint64_t>(nul)));
  if (unclosed) *unclosed = stream.UnclosedQuoteLine();
  return Text<CharT>(std::basic_string_view<CharT>(out));
}

// The stream into the buffer the command line uses, where there is one for
// the code units, comes out as into a string.
template <class CharT>
void CheckBuffer(const Text<CharT>& source, const Text<CharT>& heading, InterleaveLayout layout,
                 std::size_t piece, const Text<CharT>& expected) {
  if constexpr (std::is_same_v<CharT, char>)
    Check(StreamInPieces<CharT, quelvaro::TextBuffer<CharT>>(source, heading, layout, piece) ==
          expected);
}

template <class CharT>
void CheckRules(const Text<CharT>& source, const Text<CharT>& insert, InterleaveLayout layout,
                std::size_t piece) {
  namespace ref = quelvaro::reference;
  const auto lines = ref::SplitLines(source);
  Check(quelvaro::SplitLines<CharT>(source) == lines);
  const quelvaro::LineCount count = quelvaro::CountLines<CharT>(source);
  std::size_t chars = 0;
  for (const auto& line : lines) chars += line.size();
  Check(count.lines == lines.size() && count.chars == chars);
  Check(Text<CharT>(quelvaro::TrimText<CharT>(insert)) == ref::TrimText(insert));

  const Text<CharT> whole = quelvaro::InterleaveTitle<CharT>(source, insert);
  Check(whole == ref::InterleaveTitle(source, insert));
  Check(StreamInPieces(source, insert, {}, piece) == whole);
  const Text<CharT> laidOut = ref::Interleave(source, insert, layout);
  Check(StreamInPieces(source, insert, layout, piece) == laidOut);
  CheckBuffer(source, insert, layout, piece, laidOut);
}

// Records: the scanner against the character-at-a-time reading, whole and
// streamed.
template <class CharT>
void CheckRecords(const Text<CharT>& source, const Text<CharT>& insert, InterleaveLayout layout,
                  std::size_t piece) {
  namespace ref = quelvaro::reference;
  const auto delimiter = static_cast<CharT>(*layout.recordDelimiter);
  const auto expected = ref::SplitRecords(source, delimiter);
  const auto whole = quelvaro::SplitRecords<CharT>(source, delimiter);
  Check(whole.records == expected.records && whole.unclosedAt == expected.unclosedAt);
  std::optional<std::uint64_t> unclosed;
  const Text<CharT> laidOut = ref::Interleave(source, insert, layout);
  Check(StreamInPieces(source, insert, layout, piece, &unclosed) == laidOut);
  Check(unclosed == expected.unclosedAt);
  CheckBuffer(source, insert, layout, piece, laidOut);
}

void CheckTally(const std::string& bytes) {
  const char* first = bytes.data();
  const char* last = first + bytes.size();
  const auto expected = quelvaro::Tally(first, last, quelvaro::TallyKernel::kScalar);
  for (auto kernel : {quelvaro::TallyKernel::kAvx2}) {
    if (!quelvaro::IsAvailable(kernel)) continue;
    const auto actual = quelvaro::Tally(first, last, kernel);
    Check(actual.end == expected.end && actual.crs == expected.crs && actual.lfs == expected.lfs &&
          actual.pairs == expected.pairs);
  }
}

// The UTF-8 check, fed in pieces, against a decoder.
void CheckUtf8(const std::string& bytes, std::size_t piece) {
  const quelvaro::Utf8Verdict verdict = quelvaro::CheckUtf8InPieces(bytes, piece);
  const std::optional<std::size_t> fault = quelvaro::reference::FirstNonUtf8(bytes);
  Check(verdict.whole == !fault);
  Check(!fault || verdict.badOffset == *fault);
}

}  // namespace

// Input: a byte of piece size, a byte of layout, a byte of heading length,
// then the heading and the source. The layout byte also chooses records, with
// a comma or a TAB between fields, over lines.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  InterleaveLayout layout;
  layout.every = 1 + data[1] % 4;
  layout.gapBetweenGroups = data[1] & 0x10;
  layout.lfBreaks = data[1] & 0x20;
  layout.headerLines = (data[1] >> 6) % 3;
  const std::string rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::size_t headingSize = std::min<std::size_t>(data[2] % 16, rest.size());
  const std::string insert = rest.substr(0, headingSize);
  const std::string source = rest.substr(headingSize);

  CheckRules<char>(source, insert, layout, piece);
  CheckTally(source);
  CheckUtf8(source, piece * 7);
  InterleaveLayout records = layout;
  if (data[1] & 0x04) {
    records.recordDelimiter = (data[1] & 0x08) ? '\t' : ',';
    CheckRecords<char>(source, insert, records, piece);
  }

  // The same bytes as UTF-16 units, with the high bytes moved up to lone
  // surrogates so that nothing but the units 0x00 to 0x20 can count as blank.
  auto widen = [](const std::string& bytes) {
    std::u16string units;
    for (unsigned char c : bytes) units.push_back(c < 0x80 ? c : static_cast<char16_t>(0xD780 + c));
    return units;
  };
  CheckRules<char16_t>(widen(source), widen(insert), layout, piece);
  if (records.recordDelimiter) CheckRecords<char16_t>(widen(source), widen(insert), records, piece);
  return 0;
}

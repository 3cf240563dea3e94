// Rows read the way spreadsheets write them in CSV and tab-separated text: a
// field that begins with a double quote runs to its closing quote ("" stands
// for one quote inside it) and may hold line breaks, so a row (a record) ends
// at the first break outside quotes. A quote anywhere else is an ordinary
// character, and text after a closing quote up to the next delimiter belongs
// to the same field. Records keep every character, quotes and inner breaks
// included; only the break that ends a record is left out.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Lines.h"

namespace quelvaro {

template <class CharT>
constexpr CharT kQuote = CharT('"');

// How the code units of a text make its characters, where that matters to
// finding records. In the double-byte encodings of East Asia the second byte
// of a character can be any of 0x40 to 0x7E, so a delimiter such as |, @ or
// \\ may be half of a character; breaks, quotes and NUL never are.
enum class ByteCharacters {
  kSingle,      // every unit is whole for these rules: UTF-8, UTF-16, cp1252
  kLead81ToFE,  // GBK, Big5, Korean cp949: a byte 0x81 to 0xFE begins a character of two
  kShiftJis,    // a byte 0x81 to 0x9F or 0xE0 to 0xFC begins a character of two
};

// Finds where records end, a piece of text at a time. It keeps what it needs
// between pieces (whether a quoted field is open, and where), never the text.
template <class CharT>
class RecordScanner {
 public:
  explicit RecordScanner(CharT delimiter, ByteCharacters characters = ByteCharacters::kSingle)
      : delimiter_(delimiter),
        // Only a delimiter that can be the second byte of a character needs
        // the characters told apart.
        characters_(static_cast<unsigned>(delimiter) >= 0x40 ? characters
                                                             : ByteCharacters::kSingle) {}

  // The first break that ends the current record, or NUL, in [p, end); end
  // when the record goes on past the piece. Breaks inside quotes are skipped
  // (and counted as lines).
  const CharT* FindEnd(const CharT* p, const CharT* end);

  // FindEnd with the search for the next CR, LF, NUL or quote given as
  // `find.Next(p, end)`, so that it is inlined: the processor's kernels
  // (RecordsKernels.h) build FindEnd from this.
  template <class Finder>
  const CharT* FindEndWith(Finder& find, const CharT* p, const CharT* end);

  // The break FindEnd found has been taken: the next record begins.
  void EndRecord() {
    state_ = State::kFieldStart;
    startsInsideCharacter_ = false;
    recordLine_ = ++line_;
  }

  // Whether every code unit stands alone for these rules (no delimiter can be
  // the second byte of a character), so that the records' ends can be found
  // from where the units are alone (InterleaveRecords).
  bool UnitsStandAlone() const { return characters_ == ByteCharacters::kSingle; }

  // From the start of a record, `records` whole records were read another
  // way, holding `innerBreaks` line breaks inside their quotes: the next
  // record begins.
  void SkipRecords(std::uint64_t records, std::uint64_t innerBreaks) {
    if (records == 0) return;
    state_ = State::kFieldStart;
    startsInsideCharacter_ = false;
    line_ += innerBreaks + records;
    recordLine_ = line_;
  }

  // Whether the text so far ends inside a quoted field.
  bool InQuotes() const { return state_ == State::kQuoted; }

  // The line the current record began on, counting from 1; CR, LF and CR LF
  // each end a line, inside quotes too.
  std::uint64_t RecordLine() const { return recordLine_; }

 private:
  enum class State {
    kFieldStart,    // at the start of a field: a quote here opens a quoted field
    kUnquoted,      // inside a field that was not opened by a quote
    kQuoted,        // inside quotes
    kQuoteInQuoted  // after a quote inside quotes: it closes them, unless a second one follows
  };

  // Whether the unit at `at` is the delimiter, and not the second byte of a
  // character; `first` is where this call's text began.
  bool IsDelimiterAt(const CharT* at, const CharT* first) const;
  bool CanBeginPair(CharT c) const;
  // The end of this call's text: whether the next piece starts inside a character.
  const CharT* PieceEnd(const CharT* first, const CharT* end);

  CharT delimiter_;
  ByteCharacters characters_;
  State state_ = State::kFieldStart;
  // The text before this call's ended with the first byte of a character.
  bool startsInsideCharacter_ = false;
  bool crInQuotes_ = false;  // the last unit read inside quotes was CR
  std::uint64_t line_ = 1;
  std::uint64_t recordLine_ = 1;
};

// The first CR, LF, NUL or double quote in [first, last), or last.
const char* FindBreakQuoteOrNul(const char* first, const char* last);
const char16_t* FindBreakQuoteOrNul(const char16_t* first, const char16_t* last);

// A heading of records trimmed as a pasted one is, but only of what lies
// outside its records: the blanks before its first record and after its last,
// with the breaks and blank lines among them. The cells stay whole, an empty
// one at either edge (a delimiter first or last) too.
template <class CharT>
TextView<CharT> TrimRecordText(TextView<CharT> text, CharT delimiter);

// The records of a whole text, as the streaming interleave reads them.
template <class CharT>
struct SplitRecordsResult {
  std::vector<Text<CharT>> records;
  // When the text ends inside a quoted field: the line its record began on.
  // That record is the last one in `records`, as far as it goes.
  std::optional<std::uint64_t> unclosedAt;
};

// Like SplitLines, a NUL ends the text and a break at the very end adds no record.
template <class CharT>
SplitRecordsResult<CharT> SplitRecords(TextView<CharT> text, CharT delimiter,
                                       ByteCharacters characters = ByteCharacters::kSingle);

extern template TextView<char> TrimRecordText(TextView<char>, char);
extern template TextView<char16_t> TrimRecordText(TextView<char16_t>, char16_t);
extern template class RecordScanner<char>;
extern template class RecordScanner<char16_t>;
extern template SplitRecordsResult<char> SplitRecords(TextView<char>, char, ByteCharacters);
extern template SplitRecordsResult<char16_t> SplitRecords(TextView<char16_t>, char16_t,
                                                          ByteCharacters);

}  // namespace quelvaro

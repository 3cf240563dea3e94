// Which inputs are UTF-16: all of them under --encoding utf-16le, utf-16be
// or utf-16 (whose byte order mark tells the order), and, without
// --encoding, all of them once the first that holds anything starts with a
// UTF-16 byte order mark. Plain lines are interleaved as UTF-16 units;
// records and -n's own heading are read into UTF-8 and written back. The
// output is in their encoding either way. Encodings never mix in one output: an input in
// another encoding than the inputs before it is refused before any of its
// rows.
#pragma once

#include <optional>
#include <string>

#include "Encoding.h"
#include "Files.h"
#include "InputText.h"
#include "Utf16.h"

namespace quelvaro::cli {

class Utf16Inputs {
 public:
  // Under --encoding utf-16le or utf-16be the output is written in it from
  // here on; otherwise once an input shows it. `heading` is -H's, which is
  // UTF-8 to be written as UTF-16.
  // With `plainRows` (lines, not records, under a heading given whole and
  // not too large), UTF-16 inputs are read as units, if the output takes
  // them, and interleaved as they are.
  Utf16Inputs(const Encoding& named, bool namedGiven, const std::string& heading, bool plainRows,
              Output& output);

  // The byte order the input `path`, starting with `mark`, is read in;
  // nothing when it is no UTF-16. An input that holds nothing (`empty`)
  // tells nothing. Throws when the input is in another encoding than the
  // inputs before it, or than --encoding names.
  std::optional<ByteOrder> OrderOf(const std::string& path, Mark mark, bool empty);

  // Whether the output is written as UTF-16 (Output::WritesUtf16).
  bool OutputWritesUtf16() const { return output_.WritesUtf16(); }

  // Whether the UTF-16 inputs are read as units, and the output takes them.
  bool ReadsUnits() const { return units_; }

 private:
  std::optional<ByteOrder> Named(const std::string& path, Mark mark, ByteOrder order) const;
  std::optional<ByteOrder> ByMark(const std::string& path, Mark mark);
  std::optional<ByteOrder> Unnamed(const std::string& path, Mark mark);
  void Choose(const std::string& path, ByteOrder order);
  void WriteAsUtf16(ByteOrder order);

  const Encoding& named_;
  const bool namedGiven_;
  const std::string& heading_;
  const bool plainRows_;
  Output& output_;
  bool units_ = false;
  bool known_ = false;              // whether an input has told the inputs' encoding
  std::optional<ByteOrder> order_;  // once known: UTF-16 in this order, or nothing
};

}  // namespace quelvaro::cli

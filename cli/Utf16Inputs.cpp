/*
 * Settles for each input whether it is read as UTF-16 and in which byte order, and refuses an
 * input that does not fit. OrderOf passes the input's mark to Named, ByMark or Unnamed, depending
 * on what --encoding says. What the first input that holds anything shows is kept in known_ and
 * order_, and later inputs are held to it. So inputs must be asked about in their order, each
 * before its rows are written, as the first UTF-16 one also switches the output.
 */
#include "Utf16Inputs.h"

#include <cstdint>

#include "Messages.h"

namespace quelvaro::cli {

namespace {

// Whatever has no UTF-16 order is called UTF-8 here, so callers rule out Mark::kNone first.
std::string MarkName(Mark mark) {
  if (const std::optional<ByteOrder> order = Utf16OrderOf(mark))
    return "a " + std::string(Utf16Name(*order)) + " byte order mark";
  return "a UTF-8 byte order mark";
}

[[noreturn]] void Refuse(const std::string& path, const std::string& cause) {
  throw RunError(DisplayName(path), cause);
}

}  // namespace

Utf16Inputs::Utf16Inputs(const Encoding& named, bool namedGiven, const std::string& heading,
                         bool plainRows, Output& output)
    : named_(named),
      namedGiven_(namedGiven),
      heading_(heading),
      plainRows_(plainRows),
      output_(output) {
  // These two settle the order before any input is seen, which is what lets OrderOf dereference
  // order_ for them.
  if (named.utf16 == Utf16::kLittleEndian || named.utf16 == Utf16::kBigEndian) {
    known_ = true;
    order_ = named.utf16 == Utf16::kLittleEndian ? ByteOrder::kLittleEndian : ByteOrder::kBigEndian;
    WriteAsUtf16(*order_);
  }
}

void Utf16Inputs::WriteAsUtf16(ByteOrder order) {
  output_.WriteAsUtf16(order);
  // The output is asked only after it has been given the order.
  units_ = plainRows_ && output_.WritesUtf16();
  if (units_) output_.TakeUtf16Units();
}

std::optional<ByteOrder> Utf16Inputs::OrderOf(const std::string& path, Mark mark, bool empty) {
  // Returns before known_ is touched: after an empty first input, the second one still decides.
  if (empty) return std::nullopt;
  switch (named_.utf16) {
    case Utf16::kLittleEndian:
    case Utf16::kBigEndian:
      return Named(path, mark, *order_);
    case Utf16::kByMark:
      return ByMark(path, mark);
    case Utf16::kNo:
      break;
  }
  if (!namedGiven_) return Unnamed(path, mark);
  // A UTF-8 mark passes here; only a UTF-16 mark contradicts the named encoding.
  if (Utf16OrderOf(mark))
    Refuse(path,
           "starts with " + MarkName(mark) + ", but --encoding is " + std::string(named_.name));
  return std::nullopt;
}

std::optional<ByteOrder> Utf16Inputs::Named(const std::string& path, Mark mark,
                                            ByteOrder order) const {
  const std::optional<ByteOrder> marked = Utf16OrderOf(mark);
  // A missing mark is accepted, as the name alone gives the order. Under utf-16le, a big-endian
  // mark is refused and an unmarked input is read as little-endian.
  if (mark == Mark::kUtf8 || (marked && *marked != order))
    Refuse(path,
           "starts with " + MarkName(mark) + ", but --encoding is " + std::string(named_.name));
  return order;
}

std::optional<ByteOrder> Utf16Inputs::ByMark(const std::string& path, Mark mark) {
  const std::optional<ByteOrder> marked = Utf16OrderOf(mark);
  if (mark == Mark::kUtf8)
    Refuse(path, "starts with " + MarkName(mark) + ", but --encoding is utf-16");
  if (!marked)
    Refuse(path,
           "has no byte order mark, which --encoding utf-16 reads the byte order from; name the "
           "order with --encoding utf-16le or --encoding utf-16be");
  if (known_ && order_ != marked)
    Refuse(path, "starts with " + MarkName(mark) + ", unlike the inputs before it");
  if (!known_) Choose(path, *marked);
  return marked;
}

std::optional<ByteOrder> Utf16Inputs::Unnamed(const std::string& path, Mark mark) {
  const std::optional<ByteOrder> marked = Utf16OrderOf(mark);
  // The first input counts even without a UTF-16 mark: known_ becomes true and order_ stays empty,
  // which stands for "not UTF-16".
  if (!known_) {
    known_ = true;
    if (marked) Choose(path, *marked);
    return marked;
  }
  // Two empty values are equal too: after an unmarked first input, one with a UTF-8 mark passes,
  // while one with a UTF-16 mark falls through to the last refusal.
  if (order_ == marked) return marked;
  // order_ holds a value inside this branch, since an empty one would have matched the missing
  // mark above.
  if (mark == Mark::kNone)
    Refuse(path, "has no UTF-16 byte order mark, unlike the inputs before it; if it is " +
                     std::string(Utf16Name(*order_)) +
                     " all the same, name the inputs' encoding with --encoding " +
                     (*order_ == ByteOrder::kLittleEndian ? "utf-16le" : "utf-16be"));
  Refuse(path, "starts with " + MarkName(mark) + ", unlike the inputs before it");
}

void Utf16Inputs::Choose(const std::string& path, ByteOrder order) {
  std::uint64_t bad = 0;
  // Checked before any state changes or the output is switched, so a refusal leaves both as they
  // were.
  if (!IsUtf8(heading_, bad))
    Refuse(path, "is " + std::string(Utf16Name(order)) +
                     ", which the heading cannot be written in: it is not UTF-8 at offset " +
                     std::to_string(bad));
  known_ = true;
  order_ = order;
  WriteAsUtf16(order);
}

}  // namespace quelvaro::cli

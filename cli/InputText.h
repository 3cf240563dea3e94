// An input as the stream reads it: its bytes as they are, or UTF-16 read
// into UTF-8, the stream's own encoding, or as units for a stream of them.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Files.h"
#include "Messages.h"
#include "Utf16.h"

namespace quelvaro::cli {

// The byte order mark a text starts with. UTF-32's (FF FE 00 00, and
// 00 00 FE FF) is none: the program does not read UTF-32.
enum class Mark { kNone, kUtf8, kUtf16LittleEndian, kUtf16BigEndian };

Mark MarkAtStart(std::string_view start);

// Whether more bytes after `start` could change what MarkAtStart tells.
bool MayBecomeMark(std::string_view start);

// The byte order of a UTF-16 mark.
std::optional<ByteOrder> Utf16OrderOf(Mark mark);

// "UTF-16LE" or "UTF-16BE", as messages name them.
std::string_view Utf16Name(ByteOrder order);

class InputText {
 public:
  // Opens the input `path` ("-": standard input), kept for messages.
  explicit InputText(const std::string& path);

  int Descriptor() const { return fd_.Get(); }

  // Reads as much of the input's start as tells which mark it begins with;
  // Read hands out what was read all the same, mark included.
  Mark ReadMark();
  // After ReadMark: whether the input holds nothing at all.
  bool Empty() const { return startSize_ == 0; }

  // From here on the input is UTF-16 in `order`, read as UTF-8, or with
  // `asUnits` as its units in the machine's byte order.
  void ReadAsUtf16(ByteOrder order, bool asUnits);

  // Reads at most `size` bytes (at least 8); 0 at the input's end. Units of
  // UTF-16 come whole, two bytes each, at `to` aligned for them. Of UTF-16
  // that is no text, what comes before the fault is handed out, and the call
  // after throws the failure; at once when nothing comes before it.
  std::size_t Read(char* to, std::size_t size);

 private:
  std::size_t ReadBytes(char* to, std::size_t size);
  std::size_t ReadUtf16(char* to, std::size_t size);
  std::size_t FeedUtf8(std::string_view raw, char* to);
  std::size_t FeedUnits(std::string_view raw, char* to);
  RunError Utf16Failure() const;

  const std::string& path_;
  const Fd fd_;
  // The input's first read: enough to tell a mark by, and to guess the
  // encoding of a text refused as none (Guess.h).
  char start_[256] = {};
  std::size_t startSize_ = 0;  // bytes read by ReadMark
  std::size_t startAt_ = 0;    // how many of them were handed out
  std::optional<Utf16Decoder> decoder_;
  std::optional<ByteOrder> order_;
  bool asUnits_ = false;
  std::unique_ptr<char[]> raw_;  // UTF-16 as read, before it is checked and handed out
  std::optional<RunError> failure_;
};

}  // namespace quelvaro::cli

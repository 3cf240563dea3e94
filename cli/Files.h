// The files the command line works with: inputs, the heading file and the
// output, with every failure turned into a RunError that names the file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Messages.h"
#include "TextBuffer.h"
#include "Utf16.h"

namespace quelvaro::cli {

struct Encoding;

// Makes sure descriptors 0, 1 and 2 are open, so that no file the program
// opens takes the number of a closed one (the -o temporary file read as
// standard input). A closed one is opened on /dev/null the other way round,
// so that using it fails as using the closed one would. False when that
// cannot be done.
bool OpenStandardDescriptors();

// An open file descriptor, closed when it goes unless it is a standard one.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }

  int Get() const { return fd_; }
  int Release();
  void Reset();

 private:
  int fd_ = -1;
};

// Fails as opening `path` would (missing, unreadable, a folder) without
// opening it, so that every input can be checked before anything is written.
void CheckInput(const std::string& path);

// Throws when the heading file is the very file an input is (-f /dev/stdin
// with standard input as an input): reading it for the heading would take
// that input's rows.
void CheckNotHeadingFile(const std::string& headingFile, const std::string& input);

// Opens an input for reading; "-" is standard input.
Fd OpenInput(const std::string& path);

// Reads at most `size` bytes; 0 means the end of the input.
std::size_t ReadSome(int fd, char* data, std::size_t size, const std::string& name);

// Whether `fd` (a pipe or a terminal) stays with nothing to read for
// `milliseconds`: its writer pauses, rather than being between two writes.
bool InputPauses(int fd, int milliseconds);

// Whether reading `fd` can wait for a writer at all: a pipe, a terminal or a
// socket can, a file on a disk never does.
bool CanPause(int fd);

// A file's content, but no more than `limit` bytes and one: a longer file is
// cut there, which the caller sees by the size.
std::string ReadFileUpTo(const std::string& path, std::size_t limit);

// Where the output goes: standard output, or a named file. A regular file is
// replaced by a temporary file in the same folder that is renamed over it by
// Commit; until then the file stays as it was, and an output dropped without
// Commit leaves no temporary file behind, even when a signal ends the
// program. The new file keeps the old one's mode, and its owner and group
// where the system lets us. Through a symbolic link the file it points to is
// replaced, or made when it does not exist yet. Anything else (a device, a
// FIFO, one of the program's own open descriptors named as /dev/stdout or
// /dev/fd/N) is written directly.
class Output {
 public:
  // Standard output, whose rows are in `encoding`. Windows writes them to a
  // console as the characters they are; elsewhere they go out as bytes.
  explicit Output(const Encoding& encoding);
  explicit Output(const std::string& path);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output();

  // Throws when the input is the very file written directly, which would be
  // read while it grows (quelvaro-cli -H h f >> f). A replaced file may be
  // an input: it is read before it is replaced.
  void CheckNotInput(const std::string& path) const;

  // From here on the text handed to Write is UTF-8 to be written as UTF-16
  // in `order`. Windows shows text for a console as the characters they are.
  void WriteAsUtf16(ByteOrder order);
  // Whether text handed to Write goes out as UTF-16 (a Windows console
  // takes it as it is).
  bool WritesUtf16() const { return utf16_.has_value(); }
  // After WriteAsUtf16, when WritesUtf16: from here on the text handed to
  // Write is UTF-16 already, in the machine's byte order.
  void TakeUtf16Units() { units_ = true; }

  // From here on each NUL handed to Write stands for `text`, which is
  // written in its place, or is a NUL again when `text` is nullopt. Written
  // as UTF-16, a text of up to 256 KiB is encoded once.
  void PutAtEachNul(std::optional<TextBuffer<char>> text);

  void Write(std::string_view data);
  void Commit();

 private:
  void Put(std::string_view text);
  void WriteUnits(std::string_view units);
  void PutStandIn();
  void Flush();
  void WriteBytes(std::string_view data);
  void Replace(const std::string& target);
  void Discard() noexcept;

  Fd fd_;
  std::string name_;      // for messages
  std::string target_;    // the file to replace, when replacing
  std::string tempPath_;  // the temporary file, while it exists
  std::optional<Utf16Encoder> utf16_;
  TextBuffer<char> encoded_;  // UTF-16 gathered up to about kEncodePiece before it is written
  std::optional<TextBuffer<char>> nulStandsFor_;
  TextBuffer<char> standInEncoded_;  // nulStandsFor_ as UTF-16, when it is encoded once
  bool standInHeldEncoded_ = false;
  bool units_ = false;  // Write takes UTF-16 units (TakeUtf16Units)
};

}  // namespace quelvaro::cli

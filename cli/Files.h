// The files the command line works with: inputs, the heading file and the
// output, with every failure turned into a RunError that names the file.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quelvaro::cli {

// A failure at run time; what() reads "FILE: cause".
class RunError : public std::runtime_error {
 public:
  RunError(std::string_view file, std::string_view cause);
  // The cause is the system's message for the error number.
  RunError(std::string_view file, int error);
};

// How messages name a path: "-" is standard input.
std::string DisplayName(const std::string& path);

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

// Throws when the input is the very file that standard output goes to, which
// would be read while it grows (quelvaro-cli -H h f >> f).
void CheckNotStandardOutput(const std::string& path);

// Opens an input for reading; "-" is standard input.
Fd OpenInput(const std::string& path);

// Reads at most `size` bytes; 0 means the end of the input.
std::size_t ReadSome(int fd, char* data, std::size_t size, const std::string& name);

// The whole content of a file.
std::string ReadWholeFile(const std::string& path);

// Where the output goes: standard output, or a named file. A regular file is
// replaced by a temporary file in the same folder that is renamed over it by
// Commit; until then the file stays as it was, and an output dropped without
// Commit leaves no temporary file behind. Anything else (a device, a FIFO) is
// written directly.
class Output {
 public:
  Output();  // standard output
  explicit Output(const std::string& path);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output();

  void Write(std::string_view data);
  void Commit();

 private:
  void Discard() noexcept;

  Fd fd_;
  std::string name_;      // for messages
  std::string target_;    // the file to replace, when replacing
  std::string tempPath_;  // the temporary file, while it exists
};

}  // namespace quelvaro::cli

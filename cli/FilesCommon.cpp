// The parts of the file layer that are the same on every platform.
#include <cstring>

#include "Files.h"

namespace quelvaro::cli {

namespace {

constexpr std::size_t kWholeFileChunk = 64 * 1024;

}  // namespace

RunError::RunError(std::string_view file, std::string_view cause)
    : std::runtime_error(std::string(file) + ": " + std::string(cause)) {}

RunError::RunError(std::string_view file, int error) : RunError(file, std::strerror(error)) {}

std::string DisplayName(const std::string& path) { return path == "-" ? "standard input" : path; }

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = other.Release();
  }
  return *this;
}

int Fd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

std::string ReadWholeFile(const std::string& path) {
  const Fd fd = OpenInput(path);
  std::string text;
  for (;;) {
    const std::size_t size = text.size();
    text.resize(size + kWholeFileChunk);
    const std::size_t got = ReadSome(fd.Get(), text.data() + size, kWholeFileChunk, path);
    text.resize(size + got);
    if (got == 0) return text;
  }
}

}  // namespace quelvaro::cli

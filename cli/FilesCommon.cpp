// The parts of the file layer that are the same on every platform.
#include <algorithm>

#include "Files.h"

namespace quelvaro::cli {

namespace {

constexpr std::size_t kWholeFileChunk = 64 * 1024;

}  // namespace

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

std::string ReadFileUpTo(const std::string& path, std::size_t limit) {
  const Fd fd = OpenInput(path);
  std::string text;
  while (text.size() <= limit) {
    const std::size_t size = text.size();
    const std::size_t chunk = std::min(kWholeFileChunk, limit + 1 - size);
    text.resize(size + chunk);
    const std::size_t got = ReadSome(fd.Get(), text.data() + size, chunk, path);
    text.resize(size + got);
    if (got == 0) break;
  }
  return text;
}

}  // namespace quelvaro::cli

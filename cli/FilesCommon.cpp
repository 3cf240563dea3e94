// The parts of the file layer that are the same on every platform.
#include <algorithm>

#include "Files.h"

namespace quelvaro::cli {

namespace {

constexpr std::size_t kWholeFileChunk = 64 * 1024;
// The most text written as UTF-16 at once: a large heading's text is not
// held twice.
constexpr std::size_t kEncodePiece = 256 * 1024;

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

void Output::Write(std::string_view data) {
  if (!utf16_) {
    WriteBytes(data);
    return;
  }
  for (std::size_t at = 0; at < data.size(); at += kEncodePiece) {
    const std::string_view piece = data.substr(at, kEncodePiece);
    const std::size_t room = Utf16Encoder::MaxUtf16Size(piece.size());
    if (encoded_.size() < room) encoded_.resize(room);
    const char* const end = utf16_->Feed(piece, encoded_.data());
    WriteBytes(std::string_view(encoded_.data(), static_cast<std::size_t>(end - encoded_.data())));
  }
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

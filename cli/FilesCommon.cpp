// The parts of the file layer that are the same on every platform.
#include <algorithm>

#include "Files.h"

namespace quelvaro::cli {

namespace {

constexpr std::size_t kWholeFileChunk = 64 * 1024;
// The most text written as UTF-16 at once, and the most a NUL may stand for
// that is held as UTF-16 too: a large heading's text is not held twice.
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

void Output::PutAtEachNul(std::optional<TextBuffer<char>> text) {
  nulStandsFor_ = std::move(text);
  standInEncoded_.clear();
  standInHeldEncoded_ = utf16_ && nulStandsFor_ && nulStandsFor_->size() <= kEncodePiece;
  if (!standInHeldEncoded_) return;
  standInEncoded_.resize(Utf16Encoder::MaxUtf16Size(nulStandsFor_->size()));
  const char* const end =
      Utf16Encoder(utf16_->Order()).Feed(*nulStandsFor_, standInEncoded_.data());
  standInEncoded_.resize(static_cast<std::size_t>(end - standInEncoded_.data()));
}

void Output::Write(std::string_view data) {
  if (units_) {
    WriteUnits(data);
    return;
  }
  if (nulStandsFor_) {
    for (std::size_t nul; (nul = data.find('\0')) != std::string_view::npos;
         data.remove_prefix(nul + 1)) {
      Put(data.substr(0, nul));
      PutStandIn();
    }
  }
  Put(data);
  Flush();
}

// As UTF-16, text is gathered into pieces of about kEncodePiece.
void Output::Put(std::string_view text) {
  if (!utf16_) {
    WriteBytes(text);
    return;
  }
  for (std::size_t at = 0; at < text.size(); at += kEncodePiece) {
    const std::string_view piece = text.substr(at, kEncodePiece);
    const std::size_t size = encoded_.size();
    encoded_.resize(size + Utf16Encoder::MaxUtf16Size(piece.size()));
    const char* const end = utf16_->Feed(piece, encoded_.data() + size);
    encoded_.resize(static_cast<std::size_t>(end - encoded_.data()));
    if (encoded_.size() >= kEncodePiece) Flush();
  }
}

// Units in the machine's byte order go out as they are, or swapped a
// piece at a time.
void Output::WriteUnits(std::string_view units) {
  if (utf16_->Order() == kMachineOrder) {
    WriteBytes(units);
    return;
  }
  for (std::size_t at = 0; at < units.size(); at += kEncodePiece) {
    const std::string_view piece = units.substr(at, kEncodePiece);
    encoded_.resize(piece.size());
    char* const swapped = encoded_.data();
    for (std::size_t i = 0; i + 1 < piece.size(); i += 2) {
      swapped[i] = piece[i + 1];
      swapped[i + 1] = piece[i];
    }
    Flush();
  }
}

// What a NUL stands for, copied when it is held as UTF-16.
void Output::PutStandIn() {
  if (!standInHeldEncoded_) {
    Put(*nulStandsFor_);
    return;
  }
  encoded_.append(standInEncoded_);
  if (encoded_.size() >= kEncodePiece) Flush();
}

void Output::Flush() {
  if (encoded_.empty()) return;
  WriteBytes(encoded_);
  encoded_.clear();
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

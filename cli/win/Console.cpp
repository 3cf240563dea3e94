#include "Console.h"

#include <algorithm>

namespace quelvaro::cli {

namespace {

// The most bytes converted at a time.
constexpr std::size_t kPiece = 1 << 20;
// The most characters handed to the console at a time.
constexpr std::size_t kConsolePiece = 8192;

// The length of the character that starts with `lead`.
std::size_t CharacterSize(unsigned char lead, unsigned codePage) {
  if (codePage == CP_UTF8) {
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    return lead >= 0xC0 ? 2 : 1;
  }
  return IsDBCSLeadByteEx(codePage, lead) ? 2 : 1;
}

}  // namespace

std::size_t CutCharacterSize(std::string_view bytes, unsigned codePage) {
  // A byte below 0x40 is a character of its own in UTF-8 and in every
  // double-byte code page, never the second byte of one: characters are
  // counted from after the last such byte.
  std::size_t at = 0;
  for (std::size_t i = bytes.size(); i > 0; --i) {
    if (static_cast<unsigned char>(bytes[i - 1]) < 0x40) {
      at = i;
      break;
    }
  }
  while (at < bytes.size()) {
    const std::size_t size = CharacterSize(static_cast<unsigned char>(bytes[at]), codePage);
    if (at + size > bytes.size()) return bytes.size() - at;
    at += size;
  }
  return 0;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

bool WriteConsoleText(HANDLE console, std::wstring_view text) {
  while (!text.empty()) {
    std::size_t size = std::min(text.size(), kConsolePiece);
    // A surrogate pair goes to the console in one piece.
    if (size < text.size() && IS_HIGH_SURROGATE(text[size - 1])) --size;
    DWORD put = 0;
    if (!WriteConsoleW(console, text.data(), static_cast<DWORD>(size), &put, nullptr) || put == 0)
      return false;
    text.remove_prefix(put);
  }
  return true;
}

bool ConsoleWriter::Write(std::string_view bytes) {
  std::string joined;
  if (!cut_.empty()) {
    joined = cut_;
    joined.append(bytes);
    bytes = joined;
  }
  const std::size_t cut = CutCharacterSize(bytes, codePage_);
  std::string next(bytes.substr(bytes.size() - cut));
  const bool written = Put(bytes.substr(0, bytes.size() - cut));
  cut_ = std::move(next);
  return written;
}

bool ConsoleWriter::Finish() {
  const std::string rest = std::move(cut_);
  cut_.clear();
  return Put(rest);
}

// `bytes` ends at the end of a character.
bool ConsoleWriter::Put(std::string_view bytes) {
  std::wstring text;
  while (!bytes.empty()) {
    std::size_t size = std::min(bytes.size(), kPiece);
    if (size < bytes.size()) size -= CutCharacterSize(bytes.substr(0, size), codePage_);
    const int length =
        MultiByteToWideChar(codePage_, 0, bytes.data(), static_cast<int>(size), nullptr, 0);
    text.resize(static_cast<std::size_t>(length));
    MultiByteToWideChar(codePage_, 0, bytes.data(), static_cast<int>(size), text.data(), length);
    if (!WriteConsoleText(console_, text)) return false;
    bytes.remove_prefix(size);
  }
  return true;
}

}  // namespace quelvaro::cli

#include "Terminal.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "Unicode.h"

namespace quelvaro::cli {

namespace {

// A console shows UTF-16 written with WriteConsoleW in any code page; a pipe
// or a file gets the UTF-8 bytes, as on Linux.
bool WriteText(DWORD which, std::string_view text) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = Wide(text);
    for (std::size_t at = 0; at < wide.size();) {
      DWORD put = 0;
      const DWORD size = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
      if (!WriteConsoleW(handle, wide.data() + at, size, &put, nullptr) || put == 0) return false;
      at += put;
    }
    return true;
  }
  while (!text.empty()) {
    DWORD put = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1 << 20));
    if (!WriteFile(handle, text.data(), size, &put, nullptr)) return false;
    text.remove_prefix(put);
  }
  return true;
}

}  // namespace

void SayError(std::string_view line) {
  WriteText(STD_ERROR_HANDLE, "quelvaro-cli: " + std::string(line) + "\n");
}

bool SayOut(std::string_view text) { return WriteText(STD_OUTPUT_HANDLE, text); }

}  // namespace quelvaro::cli

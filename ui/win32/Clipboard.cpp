/*
 * Reads and writes the Windows clipboard as UTF-16 text, holding it open through a scoped object
 * so that returns and exceptions alike close it. Failures leave as exceptions, while a clipboard
 * without text reads as an empty optional.
 */
#include "Clipboard.h"

#include <algorithm>
#include <new>

namespace {

// Opens the clipboard, which another program may hold open for a moment,
// and closes it when it goes.
class TOpenClipboard {
 public:
  // Up to 20 tries with 10 ms after each keep the caller waiting about 200 ms. A throw from here
  // skips the destructor, so a clipboard that was not opened is not closed.
  explicit TOpenClipboard(HWND owner) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (OpenClipboard(owner)) return;
      Sleep(10);
    }
    throw TClipboardError();
  }
  ~TOpenClipboard() { CloseClipboard(); }
  TOpenClipboard(const TOpenClipboard&) = delete;
  TOpenClipboard& operator=(const TOpenClipboard&) = delete;
};

}  // namespace

std::optional<std::u16string> ReadClipboardText(HWND owner) {
  const TOpenClipboard clipboard(owner);
  const HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (data == nullptr) {
    if (IsClipboardFormatAvailable(CF_UNICODETEXT)) throw TClipboardError();
    return std::nullopt;
  }
  const auto* chars = static_cast<const char16_t*>(GlobalLock(data));
  if (chars == nullptr) throw TClipboardError();
  const std::u16string_view all(chars, GlobalSize(data) / sizeof(char16_t));
  std::optional<std::u16string> text;
  try {
    // The block may be larger than its text, which ends at the first null; without one, the whole
    // block is taken.
    text.emplace(all.substr(0, all.find(u'\0')));
  } catch (...) {
    GlobalUnlock(data);
    throw;
  }
  GlobalUnlock(data);
  return text;
}

void WriteClipboardText(HWND owner, std::u16string_view text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
  // Filled before the clipboard is opened, so running out of memory here leaves the old contents
  // in place.
  const HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (data == nullptr) throw std::bad_alloc();
  auto* chars = static_cast<char16_t*>(GlobalLock(data));
  if (chars == nullptr) {
    GlobalFree(data);
    throw std::bad_alloc();
  }
  std::copy(text.begin(), text.end(), chars);
  chars[text.size()] = u'\0';
  GlobalUnlock(data);
  try {
    const TOpenClipboard clipboard(owner);
    // Once set, the data belongs to the clipboard.
    if (EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, data) != nullptr) return;
  } catch (...) {
    GlobalFree(data);
    throw;
  }
  // Emptying or setting failed, so the block still belongs to this function.
  GlobalFree(data);
  throw TClipboardError();
}

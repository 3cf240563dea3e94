#include "Memo.h"

#include <commctrl.h>

#include <new>
#include <stdexcept>

#include "Application.h"

namespace {

const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// The clipboard's plain text, or nothing when it holds none.
std::u16string ClipboardText(HWND owner) {
  // Another program may hold the clipboard open for a moment.
  bool open = false;
  for (int attempt = 0; attempt < 20 && !(open = OpenClipboard(owner)); ++attempt) Sleep(10);
  if (!open) return {};
  std::u16string text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const char16_t*>(GlobalLock(data))) {
      const std::size_t capacity = GlobalSize(data) / sizeof(char16_t);
      std::u16string_view all(chars, capacity);
      text.assign(all.substr(0, std::min(all.find(u'\0'), capacity)));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

}  // namespace

std::u16string BoxText(std::u16string_view clipboardText) {
  const std::u16string_view text = clipboardText.substr(0, clipboardText.find(u'\0'));
  std::u16string box;
  box.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      box += u"\r\n";
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      box += c;
    }
  }
  return box;
}

void TMemo::Attach(HWND box) {
  handle_ = box;
  // Zero lifts the edit control's own limit to the largest it allows.
  SendMessageW(box, EM_SETLIMITTEXT, 0, 0);
  SetWindowSubclass(box, BoxProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

std::u16string TMemo::Text() const {
  const int length = GetWindowTextLengthW(handle_);
  std::u16string text(static_cast<std::size_t>(length), u'\0');
  // The terminating NUL goes into the string's own terminator.
  const int copied = static_cast<int>(
      SendMessageW(handle_, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data())));
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

void TMemo::SetText(std::u16string_view text) {
  const std::u16string whole(text);
  SendMessageW(handle_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(whole.c_str())));
  // The edit control tells of a failed allocation only by what it holds.
  if (GetWindowTextLengthW(handle_) != static_cast<int>(whole.size())) throw std::bad_alloc();
}

void TMemo::Clear() { SendMessageW(handle_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"")); }

void TMemo::Paste() {
  const std::u16string text = BoxText(ClipboardText(handle_));
  if (text.empty()) return;
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(handle_, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
               reinterpret_cast<LPARAM>(&end));
  const int expected =
      GetWindowTextLengthW(handle_) - static_cast<int>(end - start) + static_cast<int>(text.size());
  SendMessageW(handle_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Wide(text.c_str())));
  if (GetWindowTextLengthW(handle_) != expected) throw std::bad_alloc();
}

void TMemo::SelectAll() { SendMessageW(handle_, EM_SETSEL, 0, -1); }

void TMemo::CopyToClipboard() { SendMessageW(handle_, WM_COPY, 0, 0); }

LRESULT CALLBACK TMemo::BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                                UINT_PTR /*id*/, DWORD_PTR data) {
  if (message == WM_PASTE) {
    // Ctrl+V, Shift+Insert and the box's menu: the same paste as the buttons'.
    try {
      reinterpret_cast<TMemo*>(data)->Paste();
    } catch (...) {
      TApplication::HandleException();
    }
    return 0;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(box, BoxProc, 0);
  return DefSubclassProc(box, message, wParam, lParam);
}

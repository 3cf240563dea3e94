#include "Memo.h"

#include <commctrl.h>

#include <algorithm>
#include <new>

#include "Application.h"
#include "Clipboard.h"
#include "WaitCursor.h"

namespace {

const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// The Paste buttons' caption, which names the command in an error box.
constexpr wchar_t kPasteCommand[] = L"粘贴";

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

void TMemo::ReplaceText(std::u16string_view text) {
  SelectAll();
  ReplaceSelection(text);
  // The box shows the new text from its start.
  SendMessageW(handle_, EM_SETSEL, 0, 0);
  SendMessageW(handle_, EM_SCROLLCARET, 0, 0);
}

void TMemo::ReplaceSelection(std::u16string_view text) {
  const std::u16string whole(text);  // with the NUL the box expects at its end
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(handle_, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
               reinterpret_cast<LPARAM>(&end));
  const int expected = GetWindowTextLengthW(handle_) - static_cast<int>(end - start) +
                       static_cast<int>(whole.size());
  // TRUE: Ctrl+Z takes the replacement back.
  SendMessageW(handle_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Wide(whole.c_str())));
  // The edit control tells of a failed allocation only by what it holds.
  if (GetWindowTextLengthW(handle_) != expected) throw std::bad_alloc();
}

std::optional<std::u16string> TMemo::PastedText() const {
  std::optional<std::u16string> text = ReadClipboardText(handle_);
  if (text) *text = BoxText(*text);
  return text;
}

void TMemo::Paste() {
  if (const std::optional<std::u16string> text = PastedText()) ReplaceSelection(*text);
}

void TMemo::SelectAll() { SendMessageW(handle_, EM_SETSEL, 0, -1); }

void TMemo::CopyToClipboard() {
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(handle_, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
               reinterpret_cast<LPARAM>(&end));
  const std::u16string text = Text();
  start = std::min<DWORD>(start, static_cast<DWORD>(text.size()));
  end = std::clamp<DWORD>(end, start, static_cast<DWORD>(text.size()));
  WriteClipboardText(handle_, std::u16string_view(text).substr(start, end - start));
}

// Every paste into the box, whatever asks for it, is the program's own.
static bool IsPaste(UINT message, WPARAM wParam) {
  if (message == WM_PASTE) return true;
  // The edit control's own Shift+Insert pastes without a WM_PASTE.
  return message == WM_KEYDOWN && wParam == VK_INSERT && GetKeyState(VK_SHIFT) < 0 &&
         GetKeyState(VK_CONTROL) >= 0;
}

LRESULT CALLBACK TMemo::BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                                UINT_PTR /*id*/, DWORD_PTR data) {
  if (IsPaste(message, wParam)) {
    try {
      const TWaitCursor busy;
      reinterpret_cast<TMemo*>(data)->Paste();
    } catch (...) {
      TApplication::HandleException(kPasteCommand);
    }
    return 0;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(box, BoxProc, 0);
  return DefSubclassProc(box, message, wParam, lParam);
}

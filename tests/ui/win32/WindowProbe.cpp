// Looks into and works on the running program's window from outside, for the
// tests under Wine:
//   window_probe text N    prints the whole text of box N (1, 2 or 3, in
//                          creation order) as UTF-8, its breaks as they are;
//   window_probe paste N   sends box N a WM_PASTE, as another program may,
//                          and returns once the box has handled it;
//   window_probe clipboard prints the clipboard's text as UTF-8, up to its
//                          first NUL, or nothing when it holds no text;
//   window_probe hold      opens the clipboard, prints "held" and keeps it
//                          open until its standard input ends;
//   window_probe cursor    takes the cursor the program shows now as its
//                          idle one, prints "watching" and watches the cursor
//                          until its standard input ends; then prints "busy"
//                          if another cursor came meanwhile, and "idle" if
//                          the idle one is back.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>

#include "FindControl.h"

namespace {

HWND FindBox(const wchar_t* number) {
  const HWND window = MainWindow();
  return window == nullptr ? nullptr : FindControl(window, L"Edit", number);
}

int WriteUtf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                      nullptr, nullptr);
  _setmode(1, _O_BINARY);
  return std::fwrite(utf8.data(), 1, utf8.size(), stdout) == utf8.size() ? 0 : 1;
}

int PrintText(HWND box) {
  // WM_GETTEXT reaches into another process; its length comes first.
  const auto length = static_cast<int>(SendMessageW(box, WM_GETTEXTLENGTH, 0, 0));
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      SendMessageW(box, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return WriteUtf8(text);
}

int PrintClipboard() {
  for (int tries = 0; !OpenClipboard(nullptr); ++tries) {
    if (tries == 6000) {
      std::fputs("window_probe: cannot open the clipboard\n", stderr);
      return 1;
    }
    Sleep(10);
  }
  std::wstring text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text.assign(chars, wcsnlen(chars, GlobalSize(data) / sizeof(wchar_t)));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return WriteUtf8(text);
}

int HoldClipboard() {
  if (!OpenClipboard(nullptr)) {
    std::fputs("window_probe: cannot open the clipboard\n", stderr);
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  CloseClipboard();
  return 0;
}

// The cursor as the system keeps it: set by the program's SetCursor at once,
// whether or not the program gets round to drawing it.
HCURSOR CurrentCursor() {
  CURSORINFO info{};
  info.cbSize = sizeof info;
  return GetCursorInfo(&info) ? info.hCursor : nullptr;
}

int WatchCursor() {
  const HCURSOR idle = CurrentCursor();
  std::atomic<bool> done{false}, busy{false};
  std::thread watcher([&] {
    while (!done) {
      if (CurrentCursor() != idle) busy = true;
      Sleep(5);
    }
  });
  std::puts("watching");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  done = true;
  watcher.join();
  if (busy) std::puts("busy");
  if (CurrentCursor() == idle) std::puts("idle");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  if (argc == 2 && std::wcscmp(argv[1], L"hold") == 0) return HoldClipboard();
  if (argc == 2 && std::wcscmp(argv[1], L"cursor") == 0) return WatchCursor();
  if (argc == 2 && std::wcscmp(argv[1], L"clipboard") == 0) return PrintClipboard();
  if (argc != 3 || (std::wcscmp(argv[1], L"text") != 0 && std::wcscmp(argv[1], L"paste") != 0)) {
    std::fputs("usage: window_probe text N | paste N | clipboard | hold | cursor\n", stderr);
    return 2;
  }
  const HWND box = FindBox(argv[2]);
  if (box == nullptr) {
    std::fputs("window_probe: no such box\n", stderr);
    return 1;
  }
  if (std::wcscmp(argv[1], L"paste") == 0) {
    SendMessageW(box, WM_PASTE, 0, 0);
    return 0;
  }
  return PrintText(box);
}

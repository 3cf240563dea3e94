// The tests' hand inside Wine: presses one button of the running program's
// window, waits for a click of the mouse to have been handled, or reads the
// Windows clipboard. Usage:
//   press_button N          presses button N, as a click does, and prints how
//                           long its command took in milliseconds
//   press_button clicked N  waits until a click on button N has reached the
//                           program and its command is done
//   press_button clipboard  prints the clipboard's text as UTF-8, up to its
//                           first NUL, or nothing when it holds no text
// N counts the window's buttons in creation order from 1.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct TSearch {
  int wanted;
  int seen = 0;
  HWND found = nullptr;
};

BOOL CALLBACK VisitChild(HWND child, LPARAM data) {
  auto* search = reinterpret_cast<TSearch*>(data);
  wchar_t name[16] = {};
  GetClassNameW(child, name, 16);
  if (_wcsicmp(name, L"Button") == 0 && ++search->seen == search->wanted) {
    search->found = child;
    return FALSE;
  }
  return TRUE;
}

HWND FindButton(HWND window, const wchar_t* number) {
  TSearch search{static_cast<int>(std::wcstol(number, nullptr, 10))};
  EnumChildWindows(window, VisitChild, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

int Press(HWND button) {
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  // BM_CLICK is handled in the program's thread; SendMessage returns once the
  // click and the command it runs are done.
  SendMessageW(button, BM_CLICK, 0, 0);
  QueryPerformanceCounter(&end);
  std::printf("%.0f\n", 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                            static_cast<double>(frequency.QuadPart));
  return 0;
}

// A click has reached the button once the button has the focus (taken when
// the mouse button went down) and neither holds the mouse nor shows itself
// pushed any more (the mouse button came up, which runs the command).
bool ClickHandled(HWND button) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(button, nullptr), &info)) return false;
  return info.hwndFocus == button && info.hwndCapture == nullptr &&
         (SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED) == 0;
}

int WaitForClick(HWND window, HWND button) {
  // Generous: only a program that hangs takes this long.
  for (int tries = 0; !ClickHandled(button); ++tries) {
    if (tries == 60000) {
      std::fputs("press_button: the click did not reach the button\n", stderr);
      return 1;
    }
    Sleep(10);
  }
  // Answered once the window's thread asks for its next message, that is once
  // the command is done; a command that waits on another program for the
  // clipboard answers meanwhile, so the clipboard must be closed again too.
  do {
    SendMessageW(window, WM_NULL, 0, 0);
    if (GetOpenClipboardWindow() != nullptr) Sleep(10);
  } while (GetOpenClipboardWindow() != nullptr);
  return 0;
}

int PrintClipboard() {
  std::wstring text;
  for (int tries = 0; !OpenClipboard(nullptr); ++tries) {
    if (tries == 6000) {
      std::fputs("press_button: cannot open the clipboard\n", stderr);
      return 1;
    }
    Sleep(10);
  }
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text.assign(chars, wcsnlen(chars, GlobalSize(data) / sizeof(wchar_t)));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                      nullptr, nullptr);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  return 0;
}

int Usage() {
  std::fputs("usage: press_button N | clicked N | clipboard\n", stderr);
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  if (argc < 2) return Usage();
  const std::wstring command = argv[1];
  if (command == L"clipboard") return argc == 2 ? PrintClipboard() : Usage();
  const bool waitForClick = command == L"clicked";
  if (argc != (waitForClick ? 3 : 2)) return Usage();

  const HWND window = FindWindowW(L"TForm1", L"Quelvaro");
  if (window == nullptr) {
    std::fputs("press_button: no window\n", stderr);
    return 1;
  }
  const HWND button = FindButton(window, argv[argc - 1]);
  if (button == nullptr) {
    std::fputs("press_button: no such button\n", stderr);
    return 1;
  }
  return waitForClick ? WaitForClick(window, button) : Press(button);
}

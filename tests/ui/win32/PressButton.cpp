// The tests' hand inside Wine: presses one button of the running program's
// window, or reads the Windows clipboard. Usage:
//   press_button N          presses button N, as a click does, and prints how
//                           long its command took in milliseconds; N counts
//                           the window's buttons in creation order from 1
//   press_button clipboard  prints the clipboard's text as UTF-8, up to its
//                           first NUL, or nothing when it holds no text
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
  std::fputs("usage: press_button N | clipboard\n", stderr);
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  if (argc != 2) return Usage();
  if (std::wstring(argv[1]) == L"clipboard") return PrintClipboard();

  const HWND window = FindWindowW(L"TForm1", L"Quelvaro");
  if (window == nullptr) {
    std::fputs("press_button: no window\n", stderr);
    return 1;
  }
  const HWND button = FindButton(window, argv[1]);
  if (button == nullptr) {
    std::fputs("press_button: no such button\n", stderr);
    return 1;
  }
  return Press(button);
}

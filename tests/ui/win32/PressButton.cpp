// Presses one button of the running program's window, as a click does, and
// waits for its command to finish; prints how long that took in milliseconds.
// For the tests and the timings under Wine. Usage: press_button N, where N
// counts the window's buttons in creation order from 1.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "FindControl.h"

int wmain(int argc, wchar_t* argv[]) {
  if (argc != 2) {
    std::fputs("usage: press_button N\n", stderr);
    return 2;
  }
  const HWND window = MainWindow();
  if (window == nullptr) {
    std::fputs("press_button: no window\n", stderr);
    return 1;
  }
  const HWND button = FindControl(window, L"Button", argv[1]);
  if (button == nullptr) {
    std::fputs("press_button: no such button\n", stderr);
    return 1;
  }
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

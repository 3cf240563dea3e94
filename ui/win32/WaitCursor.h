// The wait cursor for as long as a command keeps the window's thread busy:
// no message is handled meanwhile, so nothing sets another cursor.
#pragma once

#include <windows.h>

class TWaitCursor {
 public:
  TWaitCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~TWaitCursor() { SetCursor(previous_); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;

 private:
  HCURSOR previous_;
};

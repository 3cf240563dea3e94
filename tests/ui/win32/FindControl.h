// Finds the running program's window and its controls from another process,
// for the test helpers under Wine.
#pragma once

#include <windows.h>

#include <cwchar>

inline HWND MainWindow() { return FindWindowW(L"TForm1", L"Quelvaro"); }

struct TControlSearch {
  const wchar_t* className;
  long wanted;
  long seen = 0;
  HWND found = nullptr;
};

inline BOOL CALLBACK VisitControl(HWND child, LPARAM data) {
  auto* search = reinterpret_cast<TControlSearch*>(data);
  wchar_t name[16] = {};
  GetClassNameW(child, name, 16);
  if (_wcsicmp(name, search->className) != 0 || ++search->seen != search->wanted) return TRUE;
  search->found = child;
  return FALSE;
}

// Control number `number` (counted from 1 in creation order) of the class
// `className` ("Button", "Edit") in the window, or null.
inline HWND FindControl(HWND window, const wchar_t* className, const wchar_t* number) {
  TControlSearch search{className, std::wcstol(number, nullptr, 10)};
  EnumChildWindows(window, VisitControl, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

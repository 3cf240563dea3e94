// What the window tells a screen reader and shows nobody: a label of no size,
// which readers still find, marked as a live region, so that a reader speaks
// its new text when it changes, without the focus moving.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

class TReaderNotice {
 public:
  // Makes the label, the last control of `parent`. Needs COM on the calling
  // thread.
  void Create(HWND parent, HINSTANCE instance);

  // Gives the label `words` and tells screen readers that it changed.
  void Tell(const std::wstring& words);

  // Takes the label's annotations back, before its window goes.
  void Forget();

 private:
  HWND handle_ = nullptr;
};

// What a reader hears once Process is done: 处理完成，N 行.
std::wstring ProcessedNotice(std::size_t rows);

// A multi-line text box of the main window: the system's edit control, UTF-16
// in and out.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

class TMemo {
 public:
  // Makes `box`, an edit control, one of the program's boxes: no length limit,
  // and pastes by Ctrl+V or the box's menu go through Paste.
  void Attach(HWND box);
  HWND Handle() const { return handle_; }

  // The box's whole text; its line breaks are CR LF.
  std::u16string Text() const;

  // Replaces the box's whole text. Throws std::bad_alloc when the box could
  // not take it.
  void SetText(std::u16string_view text);

  void Clear();

  // Replaces the selection with the clipboard's plain text, up to its first
  // NUL, every CR, LF and CR LF in it becoming the box's CR LF. Without text
  // on the clipboard the box stays as it is.
  void Paste();

  void SelectAll();

  // Puts the selected text on the clipboard as plain text.
  void CopyToClipboard();

 private:
  static LRESULT CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                  DWORD_PTR data);
  HWND handle_ = nullptr;
};

// The clipboard's text as the boxes take it in: up to its first NUL, with
// every CR, LF and CR LF as CR LF.
std::u16string BoxText(std::u16string_view clipboardText);

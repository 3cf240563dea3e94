// A multi-line text box of the main window: the system's edit control, UTF-16
// in and out.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

class TMemo {
 public:
  // Makes `box`, an edit control, one of the program's boxes: no length limit,
  // and every paste into it (Ctrl+V, Shift+Insert, the box's menu, WM_PASTE)
  // goes through Paste.
  void Attach(HWND box);
  HWND Handle() const { return handle_; }

  // The box's whole text; its line breaks are CR LF.
  std::u16string Text() const;

  // Replaces the box's whole text in one step, which Ctrl+Z undoes. Throws
  // std::bad_alloc when the box could not take it.
  void ReplaceText(std::u16string_view text);

  // Replaces the selection with the clipboard's text as the box takes it in
  // (PastedText), in one step that Ctrl+Z undoes. Without text on the
  // clipboard the box stays as it is. Throws TClipboardError when the
  // clipboard cannot be read, leaving the box as it is.
  void Paste();

  // The clipboard's text as the box takes it in; nothing when the clipboard
  // holds no text. Throws TClipboardError when it cannot be read.
  std::optional<std::u16string> PastedText() const;

  void SelectAll();

  // Puts the selected text on the clipboard as plain text, even when it is
  // empty. Throws TClipboardError when the clipboard cannot be written.
  void CopyToClipboard();

 private:
  void ReplaceSelection(std::u16string_view text);
  static LRESULT CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                  DWORD_PTR data);
  HWND handle_ = nullptr;
};

// The clipboard's text as the boxes take it in: up to its first NUL, with
// every CR, LF and CR LF as CR LF.
std::u16string BoxText(std::u16string_view clipboardText);

// The main window: the source box and the insert box side by side at the top,
// each with its label above and its Paste button below, and the result box
// under them with the Process and Copy buttons to its left.
#pragma once

#include <windows.h>

#include <vector>

#include "Design.h"
#include "Memo.h"
#include "ReaderNotice.h"

class TForm1 {
 public:
  // The controls, built from the design TFORM1. Memo1 holds the source rows,
  // Memo2 the heading that goes before each of them, Memo3 the result.
  HWND Label1 = nullptr;
  TMemo Memo1;
  HWND Label2 = nullptr;
  TMemo Memo2;
  HWND Button1 = nullptr;
  HWND Button2 = nullptr;
  HWND Button3 = nullptr;
  TMemo Memo3;
  HWND Button4 = nullptr;

  // Paste into the source box: the clipboard's text, as it is.
  void Button1Click(HWND Sender);
  // Paste into the insert box: the clipboard's text without the blanks and
  // control characters at its ends.
  void Button2Click(HWND Sender);
  // Copy: the whole result to the clipboard, left selected.
  void Button4Click(HWND Sender);
  // Process: the heading, then a source row, for every source row; then a
  // screen reader hears how many rows the result has.
  void Button3Click(HWND Sender);

  explicit TForm1(HINSTANCE instance);
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND Handle() const { return handle_; }

  // Keys the window answers before the dialog manager sees them: Enter and
  // the keypad's Enter press the focused button, once a press; Ctrl+Tab types
  // a TAB into a box, where Tab moves on. True when the message was one of them.
  bool HandleKey(const MSG& message);

 private:
  using THandler = void (TForm1::*)(HWND);
  struct TControl {
    const TDesignControl* design;
    HWND handle;
    THandler onClick;
  };

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls(HINSTANCE instance);
  void Bind(const TDesignControl& design, HWND control);
  // Places the controls and sets their font for the window's current density.
  void Scale(UINT dpi);
  void Click(HWND button);
  void MoveFocus(HWND control);

  TDesign design_;
  HWND handle_ = nullptr;
  HFONT font_ = nullptr;
  HWND focus_ = nullptr;  // the control that had the focus when the window was left
  std::vector<TControl> controls_;
  TReaderNotice notice_;  // what a screen reader hears when a command is done
};

// The program's one main window.
extern TForm1* Form1;

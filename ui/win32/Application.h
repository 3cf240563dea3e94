// The application object: brings up the common controls, creates the main
// window, runs the event loop, and shows what a failing command leaves behind.
#pragma once

#include <windows.h>

#include <string>

class TApplication {
 public:
  void Initialize();
  // Creates the main window, Form1, from its design.
  void CreateForm();
  // Shows the main window in the show state the program was launched with and
  // handles events until it is closed. Returns the exit code.
  int Run(int showCommand);

  // Shows the exception being handled, which must be the current one of a
  // catch block, in the standard error box: what went wrong, in words a person
  // reads, and which command (its button's caption) did not complete.
  static void HandleException(const std::wstring& command = {});
};

extern TApplication* Application;

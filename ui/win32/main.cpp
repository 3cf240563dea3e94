// The program's entry: the application object, the main window, the event
// loop. The command line is not read.
#include <windows.h>

#include "Application.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int showCommand) {
  Application->Initialize();
  Application->CreateForm();
  return Application->Run(showCommand);
}

// The program's entry: the application object, the main window, the event
// loop. The program takes no arguments and reads none.
#include <QIcon>

#include "Application.h"
#include "Unit1.h"

int main(int argc, char* argv[]) {
  // Qt would take options of its own from the command line (-reverse,
  // -platform, -qwindowgeometry, -qwindowtitle, -display...), so it is given
  // only the program's name. The environment still chooses the platform and
  // the scale, as for every Qt program.
  char fallbackName[] = "quelvaro";
  char* name[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
  int nameOnly = 1;
  TApplication Application(nameOnly, name);
  TApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
  TForm1 form;
  Form1 = &form;
  Form1->show();
  return TApplication::exec();
}

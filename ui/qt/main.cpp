// The program's entry: the application object, the main window, the event
// loop. The command line is not read; Qt takes its own platform options.
#include <QIcon>

#include "Application.h"
#include "Unit1.h"

int main(int argc, char* argv[]) {
  TApplication Application(argc, argv);
  TApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
  TForm1 form;
  Form1 = &form;
  Form1->show();
  return TApplication::exec();
}

// The application object: Qt's, plus what a command that fails leaves behind.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);

  // Delivers the event. An exception that escapes its handler is handled by
  // HandleException, and the event loop goes on with the next event.
  bool notify(QObject* receiver, QEvent* event) override;

  // Shows the exception being handled, which must be the current one of a
  // catch block, in the standard error box with its message.
  static void HandleException();
};

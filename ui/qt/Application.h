// The application object: Qt's, plus what a command that fails leaves behind.
#pragma once

#include <QApplication>
#include <QString>
#include <exception>

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);

  // Delivers the event. An exception that escapes its handler is handled by
  // HandleException, and the event loop goes on with the next event.
  bool notify(QObject* receiver, QEvent* event) override;

  // Shows the exception being handled, which must be the current one of a
  // catch block, in the standard error box. The command is the caption of the
  // button whose command failed, or empty when the failure is no command's.
  static void HandleException(const QString& command = {});

  // The error box's text for the failure: what went wrong and which command
  // could not finish, in the window's language, never an exception's type.
  static QString FailureMessage(const std::exception_ptr& failure, const QString& command);

 private:
  static QString ProgramTitle();
};

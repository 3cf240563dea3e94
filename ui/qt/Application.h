// The application object: Qt's, plus what a command that fails leaves behind.
#pragma once

#include <QApplication>
#include <QString>
#include <exception>

#include "ReaderKeys.h"

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);

  // Delivers the event. A key goes to a listening screen reader first
  // (ReaderKeys). An exception that escapes its handler is handled by
  // HandleException, and the event loop goes on with the next event.
  bool notify(QObject* receiver, QEvent* event) override;

  // The keys a screen reader sees before the window.
  ReaderKeys& KeysForReader() { return readerKeys_; }

  // Shows the exception being handled, which must be the current one of a
  // catch block, in the standard error box. The command is the caption of the
  // button whose command failed, or empty when the failure is no command's.
  static void HandleException(const QString& command = {});

  // The error box's text for the failure: what went wrong and which command
  // could not finish, in the window's language, never an exception's type.
  static QString FailureMessage(const std::exception_ptr& failure, const QString& command);

 private:
  static QString ProgramTitle();

  ReaderKeys readerKeys_;
};

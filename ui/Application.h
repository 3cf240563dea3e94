// The application object: Qt's, plus what a command that fails leaves behind.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);

  // Delivers the event. An exception that escapes its handler (in practice
  // memory running out in a command) is shown in the standard error box with
  // its message, and the event loop goes on with the next event.
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  void ShowException(const QString& message);
};

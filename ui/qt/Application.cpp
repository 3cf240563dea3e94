#include "Application.h"

#include <QMessageBox>
#include <exception>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleException();
  }
  // The failure has been reported; nothing more is to be done with the event.
  return true;
}

void TApplication::HandleException() {
  QString message;
  try {
    throw;
  } catch (const std::exception& e) {
    message = QString::fromLocal8Bit(e.what());
  } catch (...) {
    message = QStringLiteral("An unknown error occurred.");
  }
  QMessageBox::critical(activeWindow(), applicationDisplayName(), message);
}

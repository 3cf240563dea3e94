#include "Application.h"

#include <QMessageBox>
#include <exception>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowException(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    ShowException(QStringLiteral("An unknown error occurred."));
  }
  // The failure has been reported; nothing more is to be done with the event.
  return true;
}

void TApplication::ShowException(const QString& message) {
  QMessageBox::critical(activeWindow(), applicationDisplayName(), message);
}

#include "Application.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <new>
#include <stdexcept>

#include "Memo.h"
#include "MemoAccessible.h"
#include "ScrollNotices.h"

namespace {

// Once a key has acted on a box, the reader hears where the caret and the
// selection went before it hears the next key, as from GTK's boxes, rather
// than when the box next draws itself. A key goes to the part with the focus.
void TellReaderWhatTheKeyDid() {
  for (QObject* part = QApplication::focusWidget(); part != nullptr; part = part->parent())
    if (auto* box = qobject_cast<TMemo*>(part)) {
      TellScreenReaderOfSelection(*box);
      return;
    }
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  readerKeys_.WhenKeyActed(TellReaderWhatTheKeyDid);
  TellScrollsAfterTheCaret();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    if (readerKeys_.Take(receiver, event)) return true;
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleException();
  }
  // The failure has been reported; nothing more is to be done with the event.
  return true;
}

// The error box bears the main window's caption, the name the user knows the
// program by, rather than the name of its file.
QString TApplication::ProgramTitle() {
  for (const QWidget* window : topLevelWidgets())
    if (window->isVisible() && qobject_cast<const QMessageBox*>(window) == nullptr &&
        !window->windowTitle().isEmpty())
      return window->windowTitle();
  return applicationDisplayName();
}

void TApplication::HandleException(const QString& command) {
  QMessageBox box(QMessageBox::Critical, ProgramTitle(),
                  FailureMessage(std::current_exception(), command), QMessageBox::Ok,
                  activeWindow());
  box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
  box.exec();
}

namespace {

// What went wrong, as a person reads it, and what the person can do about it.
struct Cause {
  QString words;
  QString advice;
};

Cause CauseOf(const std::exception_ptr& failure) {
  const Cause unexpected{QStringLiteral("发生了意外错误"), {}};
  if (!failure) return unexpected;
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return {QStringLiteral("内存不足"), QStringLiteral("请减少文本后再试。")};
  } catch (const std::length_error&) {
    return {QStringLiteral("文本太长"), QStringLiteral("请减少文本后再试。")};
  } catch (...) {
    // A fault of the program rather than of the text: whatever message it
    // carries names code, not anything the user did.
    return unexpected;
  }
}

}  // namespace

QString TApplication::FailureMessage(const std::exception_ptr& failure, const QString& command) {
  const Cause cause = CauseOf(failure);
  const QString failed = command.isEmpty() ? QStringLiteral("操作未能完成。")
                                           : QStringLiteral("“%1”未能完成。").arg(command);
  QString message = cause.words + QStringLiteral("，") + failed;
  if (!cause.advice.isEmpty()) message += QChar(u'\n') + cause.advice;
  return message;
}

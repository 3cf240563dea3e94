#include "ReaderNotice.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QObject>
#include <QWidget>

namespace {

// The words, held by an object of the window that is no widget: the window
// does not count it among its controls, so it has no place on the screen nor
// in the order of controls. A reader meets it through its event, and finds
// the window as its parent.
class ReaderNotice : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  QString words;
};

class ReaderNoticeAccessible : public QAccessibleObject {
 public:
  explicit ReaderNoticeAccessible(ReaderNotice* notice) : QAccessibleObject(notice) {}

  QAccessible::Role role() const override { return QAccessible::Notification; }
  // Nothing hidden, nothing disabled: to a reader it is showing, as a
  // notification that is spoken must be.
  QAccessible::State state() const override { return {}; }

  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? static_cast<ReaderNotice*>(object())->words : QString();
  }

  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(object()->parent());
  }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
};

QAccessibleInterface* MakeNoticeAccessible(const QString& /*className*/, QObject* object) {
  if (auto* notice = qobject_cast<ReaderNotice*>(object)) return new ReaderNoticeAccessible(notice);
  return nullptr;
}

ReaderNotice& NoticeOf(QWidget& window) {
  static const bool installed = [] {
    QAccessible::installFactory(MakeNoticeAccessible);
    return true;
  }();
  static_cast<void>(installed);
  auto* notice = window.findChild<ReaderNotice*>(QString(), Qt::FindDirectChildrenOnly);
  return notice != nullptr ? *notice : *new ReaderNotice(&window);
}

}  // namespace

void TellReader(QWidget& window, const std::function<QString()>& words) {
  if (!QAccessible::isActive()) return;
  ReaderNotice& notice = NoticeOf(window);
  notice.words = words();
  QAccessibleEvent shown(&notice, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
}

#include "ReaderNotice.moc"

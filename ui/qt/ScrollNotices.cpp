#include "ScrollNotices.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QPointer>
#include <QScrollBar>
#include <vector>

namespace {

struct HeldScroll {
  QPointer<QScrollBar> bar;
  QVariant value;
};
std::vector<HeldScroll> held;

void Order(QAccessibleEvent* event);

// With no handler installed, an event goes on to the platform's reader
// bridge.
void Pass(QAccessibleEvent* event) {
  QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(Order);
}

void TellHeldScrolls() {
  std::vector<HeldScroll> told;
  told.swap(held);
  for (const HeldScroll& scroll : told)
    if (scroll.bar != nullptr) {
      QAccessibleValueChangeEvent changed(scroll.bar, scroll.value);
      Pass(&changed);
    }
}

void Order(QAccessibleEvent* event) {
  auto* bar = event->type() == QAccessible::ValueChanged
                  ? qobject_cast<QScrollBar*>(event->object())
                  : nullptr;
  if (bar == nullptr) {
    Pass(event);
    return;
  }
  // Queued behind whatever is already waiting, such as a key's telling of
  // what it did.
  if (held.empty())
    QMetaObject::invokeMethod(QCoreApplication::instance(), TellHeldScrolls, Qt::QueuedConnection);
  held.push_back({bar, static_cast<QAccessibleValueChangeEvent*>(event)->value()});
}

}  // namespace

void TellScrollsAfterTheCaret() { QAccessible::installUpdateHandler(Order); }

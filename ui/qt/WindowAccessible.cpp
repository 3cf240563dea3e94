/*
 * Registers a factory with Qt that gives the main window an accessible interface in the window
 * role.
 */
#include "WindowAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QString>

#include "Unit1.h"

namespace {

QAccessibleInterface* MakeWindowAccessible(const QString& /*className*/, QObject* object) {
  if (auto* form = qobject_cast<TForm1*>(object))
    return new QAccessibleWidget(form, QAccessible::Window);
  // Null leaves any other object to Qt's remaining factories.
  return nullptr;
}

}  // namespace

void UseWindowAccessible() {
  static const bool installed = [] {
    QAccessible::installFactory(MakeWindowAccessible);
    return true;
  }();
  static_cast<void>(installed);
}

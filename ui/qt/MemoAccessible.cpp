#include "MemoAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>
#include <algorithm>

#include "Memo.h"

namespace {

class MemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit MemoAccessible(TMemo* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !Box().isReadOnly();
    state.readOnly = Box().isReadOnly();
    state.multiLine = true;
    state.selectableText = true;
    return state;
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return text(0, characterCount());
    return QAccessibleWidget::text(kind);
  }

  // --- QAccessibleTextInterface -------------------------------------------

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || selectionCount() == 0) return;
    *startOffset = OffsetOf(Send(QsciScintillaBase::SCI_GETSELECTIONSTART));
    *endOffset = OffsetOf(Send(QsciScintillaBase::SCI_GETSELECTIONEND));
  }

  int selectionCount() const override {
    return Send(QsciScintillaBase::SCI_GETSELECTIONEMPTY) != 0 ? 0 : 1;
  }

  void addSelection(int startOffset, int endOffset) override {
    setSelection(0, startOffset, endOffset);
  }

  void removeSelection(int selectionIndex) override {
    if (selectionIndex == 0) setCursorPosition(cursorPosition());
  }

  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    if (selectionIndex != 0) return;
    Box().SendScintilla(QsciScintillaBase::SCI_SETSELECTION,
                        static_cast<unsigned long>(PositionOf(endOffset)), PositionOf(startOffset));
  }

  int cursorPosition() const override {
    return OffsetOf(Send(QsciScintillaBase::SCI_GETCURRENTPOS));
  }

  void setCursorPosition(int position) override {
    Box().SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                        static_cast<unsigned long>(PositionOf(position)));
  }

  QString text(int startOffset, int endOffset) const override {
    const long start = PositionOf(startOffset);
    const long end = std::max(start, PositionOf(endOffset));
    const std::string_view held = Box().HeldUtf8();
    return QString::fromUtf8(held.data() + start, end - start);
  }

  int characterCount() const override { return OffsetOf(Send(QsciScintillaBase::SCI_GETLENGTH)); }

  QRect characterRect(int offset) const override {
    const long position = PositionOf(offset);
    const long x = Send(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, position);
    const long y = Send(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, position);
    const long next =
        Send(QsciScintillaBase::SCI_POSITIONAFTER, static_cast<unsigned long>(position));
    const long width = std::max(1L, Send(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, next) - x);
    const long height = Send(QsciScintillaBase::SCI_TEXTHEIGHT, 0);
    const QPoint topLeft =
        Box().viewport()->mapToGlobal(QPoint(static_cast<int>(x), static_cast<int>(y)));
    return {topLeft, QSize(static_cast<int>(width), static_cast<int>(height))};
  }

  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = Box().viewport()->mapFromGlobal(point);
    const long position = Send(QsciScintillaBase::SCI_POSITIONFROMPOINTCLOSE,
                               static_cast<unsigned long>(local.x()), local.y());
    return position < 0 ? -1 : OffsetOf(position);
  }

  void scrollToSubstring(int startIndex, int endIndex) override {
    Box().SendScintilla(QsciScintillaBase::SCI_SCROLLRANGE,
                        static_cast<unsigned long>(PositionOf(endIndex)), PositionOf(startIndex));
  }

  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = offset;
    return {};
  }

 private:
  TMemo& Box() const { return *static_cast<TMemo*>(widget()); }

  long Send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const {
    return Box().SendScintilla(message, wParam, lParam);
  }

  // The editor keeps the index per line only while someone asks for it.
  void KeepIndex() const {
    if ((Send(QsciScintillaBase::SCI_GETLINECHARACTERINDEX) &
         QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16) == 0)
      Send(QsciScintillaBase::SCI_ALLOCATELINECHARACTERINDEX,
           QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16);
  }

  int OffsetOf(long position) const {
    KeepIndex();
    const long line =
        Send(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const long lineStart =
        Send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long before =
        Send(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
             QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16);
    return static_cast<int>(before + Send(QsciScintillaBase::SCI_COUNTCODEUNITS,
                                          static_cast<unsigned long>(lineStart), position));
  }

  long PositionOf(int offset) const {
    KeepIndex();
    offset = std::max(offset, 0);
    const long line =
        Send(QsciScintillaBase::SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(offset),
             QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16);
    const long lineStart =
        Send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long before =
        Send(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
             QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16);
    return Send(QsciScintillaBase::SCI_POSITIONRELATIVECODEUNITS,
                static_cast<unsigned long>(lineStart), offset - before);
  }
};

QAccessibleInterface* MakeMemoAccessible(const QString& /*className*/, QObject* object) {
  if (auto* box = qobject_cast<TMemo*>(object)) return new MemoAccessible(box);
  return nullptr;
}

}  // namespace

void UseMemoAccessible() {
  static const bool installed = [] {
    // Asked before the editor's own, which is installed earlier.
    QAccessible::installFactory(MakeMemoAccessible);
    return true;
  }();
  static_cast<void>(installed);
}

void TellScreenReaderOfSelection(TMemo& box) {
  if (!QAccessible::isActive()) return;
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
  QAccessibleTextInterface* text = accessible != nullptr ? accessible->textInterface() : nullptr;
  if (text == nullptr) return;
  QAccessibleTextCursorEvent cursor(&box, text->cursorPosition());
  QAccessible::updateAccessibility(&cursor);
  int start = 0;
  int end = 0;
  text->selection(0, &start, &end);
  QAccessibleTextSelectionEvent selection(&box, start, end);
  QAccessible::updateAccessibility(&selection);
}

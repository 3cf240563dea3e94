// The keys and the right-click menu of a plain text box.
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QString>
#include <utility>

#include "Memo.h"
#include "MemoTextBoundaries.h"

namespace {

// Whether the key types characters of which the first lies beyond the Basic
// Multilingual Plane, such as CJK Extension B or an emoji.
bool TypesBeyondTheFirstPlane(const QKeyEvent& event) {
  if ((event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0)
    return false;
  const QString text = event.text();
  if (text.size() < 2 || !text.at(0).isHighSurrogate() || !text.at(1).isLowSurrogate())
    return false;
  return QChar::isPrint(QChar::surrogateToUcs4(text.at(0), text.at(1)));
}

}  // namespace

// Ctrl+Z and Alt+Backspace undo, Ctrl+Y and Ctrl+Shift+Z redo, through the
// box's own undo and redo, which undo a command's step; Shift+F10 opens the
// menu; Ctrl+Tab types a TAB, as in a multi-line box of a Windows dialog,
// while Tab moves the focus on; Ctrl+Right and Ctrl+Left move by words, with
// Shift selecting.
void TMemo::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (event->matches(QKeySequence::Paste)) {
    paste();
  } else if (event->matches(QKeySequence::Copy)) {
    copy();
  } else if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
  } else if ((key == Qt::Key_Z && modifiers == Qt::ControlModifier) ||
             (key == Qt::Key_Backspace && modifiers == Qt::AltModifier)) {
    if (!isReadOnly()) undo();
  } else if ((key == Qt::Key_Z && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) ||
             (key == Qt::Key_Y && modifiers == Qt::ControlModifier)) {
    if (!isReadOnly()) redo();
  } else if (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
    OpenMenuAtCaret();
  } else if ((key == Qt::Key_Right || key == Qt::Key_Left) &&
             (modifiers & ~Qt::ShiftModifier) == Qt::ControlModifier) {
    MoveByWord(key == Qt::Key_Right, (modifiers & Qt::ShiftModifier) != 0);
  } else if (key == Qt::Key_Tab && modifiers == Qt::ControlModifier) {
    if (!isReadOnly()) SendScintilla(SCI_REPLACESEL, 0UL, "\t");
  } else if (TypesBeyondTheFirstPlane(*event)) {
    // The editor types only what starts with a printable UTF-16 unit, which
    // a pair of surrogates never is: 𠮷 or 😀 would be dropped.
    if (!isReadOnly()) SendScintilla(SCI_REPLACESEL, 0UL, event->text().toUtf8().constData());
  } else {
    QsciScintilla::keyPressEvent(event);
    return;
  }
  event->accept();
}

// The menu a text box has on Windows, where the window's users come from,
// with the same words and access keys; the keys' hints match the keys the
// box takes. What is offered is decided as the menu opens.
void TMemo::contextMenuEvent(QContextMenuEvent* event) {
  const bool editable = !isReadOnly();
  const bool selected = SendScintilla(SCI_GETSELECTIONEMPTY) == 0;
  const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const auto add = [this, menu](const QString& words, const char* keys, bool enabled, auto&& act) {
    QAction* action =
        menu->addAction(words + u'\t' + QString::fromLatin1(keys), this, std::move(act));
    action->setEnabled(enabled);
  };
  add(QStringLiteral("撤消(&U)"), "Ctrl+Z", editable && isUndoAvailable(), [this] { undo(); });
  add(QStringLiteral("重做(&R)"), "Ctrl+Y", editable && isRedoAvailable(), [this] { redo(); });
  menu->addSeparator();
  add(QStringLiteral("剪切(&T)"), "Ctrl+X", editable && selected, [this] { cut(); });
  add(QStringLiteral("复制(&C)"), "Ctrl+C", selected, [this] { copy(); });
  add(QStringLiteral("粘贴(&P)"), "Ctrl+V",
      editable && offered != nullptr && canInsertFromMimeData(offered), [this] { paste(); });
  add(QStringLiteral("删除(&D)"), "Del", editable && selected,
      [this] { SendScintilla(SCI_CLEAR); });
  menu->addSeparator();
  add(QStringLiteral("全选(&A)"), "Ctrl+A", SendScintilla(SCI_GETLENGTH) > 0,
      [this] { selectAll(); });
  menu->popup(event->globalPos());
  event->accept();
}

// Shift+F10 opens the menu, as it does on Windows and in GTK's boxes; the
// menu opens below the caret, as for the Menu key.
void TMemo::OpenMenuAtCaret() {
  const long caret = SendScintilla(SCI_GETCURRENTPOS);
  const QPoint at(static_cast<int>(SendScintilla(SCI_POINTXFROMPOSITION, 0UL, caret)),
                  static_cast<int>(SendScintilla(SCI_POINTYFROMPOSITION, 0UL, caret) +
                                   SendScintilla(SCI_TEXTHEIGHT, 0UL)));
  QContextMenuEvent event(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at));
  contextMenuEvent(&event);
}

// As in GTK's boxes and the rest of the Linux desktop, Ctrl+Right goes to the
// end of a word and Ctrl+Left to its start, over lines, and a word is as
// MemoTextBoundaries.h has it. A screen reader says the words the caret
// passes: a whole amount, a whole name in Chinese.
void TMemo::MoveByWord(bool forward, bool extend) {
  const std::string_view held = HeldUtf8();
  const long lines = SendScintilla(SCI_GETLINECOUNT);
  const long caret = SendScintilla(SCI_GETCURRENTPOS);
  long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
  long target = forward ? SendScintilla(SCI_GETLENGTH) : 0;
  for (long from = caret; line >= 0 && line < lines; line += forward ? 1 : -1) {
    const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long end = SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    if (from < start || from > end) from = forward ? start : end;
    const QString text = QString::fromUtf8(held.data() + start, end - start);
    const int offset = static_cast<int>(
        SendScintilla(SCI_COUNTCHARACTERS, static_cast<unsigned long>(start), from));
    const int stop = forward ? NextWordEnd(text, offset) : PreviousWordStart(text, offset);
    if (stop >= 0) {
      target = SendScintilla(SCI_POSITIONRELATIVE, static_cast<unsigned long>(start), stop);
      break;
    }
  }
  if (extend) {
    SendScintilla(SCI_SETCURRENTPOS, static_cast<unsigned long>(target));
  } else {
    SendScintilla(SCI_SETEMPTYSELECTION, static_cast<unsigned long>(target));
  }
  SendScintilla(SCI_SCROLLCARET);
  SendScintilla(SCI_CHOOSECARETX);
}

bool TMemo::focusNextPrevChild(bool next) { return QWidget::focusNextPrevChild(next); }

#include "MemoAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QByteArray>
#include <QFontInfo>
#include <QMetaObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <algorithm>
#include <vector>

#include "Memo.h"
#include "MemoTextBoundaries.h"

namespace {

void KeepIndexOf(TMemo& box);
void Tell(QAccessibleEvent& event);

// The editor's colour, blue green red from the lowest byte, as CSS writes it.
QString Rgb(long colour) {
  return QStringLiteral("rgb(%1,%2,%3)")
      .arg(colour & 0xff)
      .arg((colour >> 8) & 0xff)
      .arg((colour >> 16) & 0xff);
}

class MemoAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
 public:
  explicit MemoAccessible(TMemo* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
      return static_cast<QAccessibleEditableTextInterface*>(this);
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

  // The box's value would be its whole text, which a reader reads in pieces
  // through the text interface instead; no request copies a whole sheet.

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
    return Bytes(start, end);
  }

  int characterCount() const override { return OffsetOf(Send(QsciScintillaBase::SCI_GETLENGTH)); }

  QString textAtOffset(int offset, QAccessible::TextBoundaryType kind, int* startOffset,
                       int* endOffset) const override {
    const Span span = SpanAt(offset, kind);
    *startOffset = span.start;
    *endOffset = span.end;
    return text(span.start, span.end);
  }

  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType kind, int* startOffset,
                           int* endOffset) const override {
    const Span at = SpanAt(offset, kind);
    if (at.start <= 0) {
      *startOffset = *endOffset = 0;
      return {};
    }
    return textAtOffset(at.start - 1, kind, startOffset, endOffset);
  }

  QString textAfterOffset(int offset, QAccessible::TextBoundaryType kind, int* startOffset,
                          int* endOffset) const override {
    const Span at = SpanAt(offset, kind);
    const int count = characterCount();
    if (at.end >= count) {
      *startOffset = *endOffset = count;
      return {};
    }
    return textAtOffset(at.end, kind, startOffset, endOffset);
  }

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

  // The whole text is one run: every character has the box's one font and
  // colour. Readers build the line they speak from the runs it holds (Orca
  // cuts a line where its last run ends), and ask for the runs of a line or
  // a selection one after the other, so one question covers any of them.
  // One run over the whole text, as a box has one font and colour: a reader
  // that reads a line run by run then reads it whole, with one question.
  QString attributes(int /*offset*/, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    const auto style = static_cast<unsigned long>(QsciScintillaBase::STYLE_DEFAULT);
    const double points =
        static_cast<double>(Send(QsciScintillaBase::SCI_STYLEGETSIZEFRACTIONAL, style)) /
        static_cast<int>(QsciScintillaBase::SC_FONT_SIZE_MULTIPLIER);
    // Qt's bridge splits the attributes at ';' and ':'.
    QString family = QFontInfo(Box().font()).family();
    family.remove(u';').remove(u':');
    return QStringLiteral("font-family:%1;font-size:%2pt;color:%3;background-color:%4;")
        .arg(family, QString::number(points), Rgb(Send(QsciScintillaBase::SCI_STYLEGETFORE, style)),
             Rgb(Send(QsciScintillaBase::SCI_STYLEGETBACK, style)));
  }

  // --- QAccessibleEditableTextInterface -----------------------------------
  // Each edit is one step of the box's undo history, as a typed key is.

  void deleteText(int startOffset, int endOffset) override {
    replaceText(startOffset, endOffset, {});
  }

  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }

  void replaceText(int startOffset, int endOffset, const QString& text) override {
    if (Box().isReadOnly()) return;
    const long start = PositionOf(startOffset);
    const long end = std::max(start, PositionOf(endOffset));
    const QByteArray utf8 = text.toUtf8();
    Send(QsciScintillaBase::SCI_BEGINUNDOACTION);
    Send(QsciScintillaBase::SCI_SETTARGETRANGE, static_cast<unsigned long>(start), end);
    Box().SendScintilla(QsciScintillaBase::SCI_REPLACETARGET,
                        static_cast<unsigned long>(utf8.size()), utf8.constData());
    Send(QsciScintillaBase::SCI_ENDUNDOACTION);
  }

  // --- What the reader was last told -------------------------------------

  // Changes the editor announced before making them, told once they are made.
  struct Insertion {
    int offset;
    long position;
    long length;
  };
  std::vector<Insertion> insertions;
  int toldCaret = -1;
  int toldSelectionStart = -1;
  int toldSelectionEnd = -1;
  bool flushQueued = false;

  void TellInsertions() {
    for (const Insertion& insertion : insertions) {
      InPieces(
          insertion.position, insertion.position + insertion.length, [&](long start, long end) {
            // The pieces before this one are in the text already.
            const int offset = start == insertion.position ? insertion.offset : OffsetOf(start);
            QAccessibleTextInsertEvent inserted(&Box(), offset, Bytes(start, end));
            Tell(inserted);
          });
    }
    insertions.clear();
  }

  void BeforeChange(int type, long position, long length) {
    TellInsertions();
    if ((type & QsciScintillaBase::SC_MOD_BEFOREINSERT) != 0) {
      insertions.push_back({OffsetOf(position), position, length});
      if (!flushQueued) {
        flushQueued = true;
        QMetaObject::invokeMethod(
            &Box(),
            [box = QPointer<TMemo>(&Box())] {
              if (box != nullptr) TellScreenReaderOfSelection(*box);
            },
            Qt::QueuedConnection);
      }
    } else if ((type & QsciScintillaBase::SC_MOD_BEFOREDELETE) != 0) {
      // Each piece goes from the same place, as the ones before it went.
      const int offset = OffsetOf(position);
      InPieces(position, position + length, [&](long start, long end) {
        QAccessibleTextRemoveEvent removed(&Box(), offset, Bytes(start, end));
        Tell(removed);
      });
    }
  }

  void TellCaretAndSelection() {
    flushQueued = false;
    TellInsertions();
    const int caret = cursorPosition();
    const bool caretMoved = caret != toldCaret;
    if (caretMoved) {
      toldCaret = caret;
      QAccessibleTextCursorEvent moved(&Box(), caret);
      Tell(moved);
    }
    int start = 0;
    int end = 0;
    selection(0, &start, &end);
    if (start != toldSelectionStart || end != toldSelectionEnd) {
      toldSelectionStart = start;
      toldSelectionEnd = end;
      // A box without the focus hides its selection, and a reader reads out
      // every selection it is told of (Orca the whole of it, however long,
      // as after Copy's select-all of a whole sheet). A reader learns the
      // selection with the focus, as it does in any other box.
      //
      // Orca reads a selection made with a caret move from the move itself,
      // and a second telling only makes it fetch the whole selection again,
      // tens of megabytes on a sheet; with the keys released meanwhile it
      // then takes the selection for new and compares the two a character
      // at a time, seconds on 200,000 rows. A selection that leaves the caret
      // in place is told.
      if (Box().hasFocus() && !caretMoved) {
        QAccessibleTextSelectionEvent selected(&Box(), start, end);
        Tell(selected);
      }
    }
  }

 private:
  struct Span {
    int start;
    int end;
  };

  TMemo& Box() const { return *static_cast<TMemo*>(widget()); }

  long Send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const {
    return Box().SendScintilla(message, wParam, lParam);
  }

  // A change is told with the text it changes, a piece of at most a
  // megabyte at a time, of whole lines where the piece holds a line break:
  // a reader reads all of one event before it hears the next key, and the
  // event of a paste of a whole sheet would hold tens of megabytes. The
  // first piece of a longer change is its first line, cut short if need be:
  // a reader passes over an insertion too long to read out (Orca over one
  // of more than 1000 characters), and a change told in long pieces alone,
  // as an undo that brings a whole sheet back into an empty box, would tell
  // it nothing, not even that the undo was made.
  template <class TellPiece>
  void InPieces(long position, long end, TellPiece&& tell) const {
    constexpr long kPiece = 1L << 20;
    constexpr long kFirstPiece = 512;
    const std::string_view held = Box().HeldUtf8();
    const long first = position;
    while (position < end) {
      const long pieceEnd = position == first
                                ? PieceEnd(held, position, end, kFirstPiece, FirstLineEnd)
                                : PieceEnd(held, position, end, kPiece, LastLineEnd);
      tell(position, pieceEnd);
      position = pieceEnd;
    }
  }

  // Where the piece from position ends, at most size bytes on: the whole
  // change if it is no longer, else after the line break lineEnd finds in
  // those bytes, or, with none there, at the last character that fits.
  static long PieceEnd(std::string_view held, long position, long end, long size,
                       std::size_t (*lineEnd)(std::string_view)) {
    if (end - position <= size) return end;
    long pieceEnd = position + size;
    const std::size_t lineBreak = lineEnd(held.substr(position, pieceEnd - position));
    if (lineBreak != std::string_view::npos) return position + static_cast<long>(lineBreak) + 1;
    while ((static_cast<unsigned char>(held[pieceEnd]) & 0xC0) == 0x80) --pieceEnd;
    return pieceEnd;
  }
  static std::size_t FirstLineEnd(std::string_view piece) { return piece.find('\n'); }
  static std::size_t LastLineEnd(std::string_view piece) { return piece.rfind('\n'); }

  QString Bytes(long start, long end) const {
    const std::string_view held = Box().HeldUtf8();
    return QString::fromUtf8(held.data() + start, end - start);
  }

  // The character, word, sentence or line holding the character at the
  // offset, read from that character's line alone.
  Span SpanAt(int offset, QAccessible::TextBoundaryType kind) const {
    const int count = characterCount();
    offset = std::clamp(offset, 0, count);
    if (kind == QAccessible::CharBoundary)
      return offset == count ? Span{count, count} : Span{offset, offset + 1};
    if (kind == QAccessible::NoBoundary) return {0, count};
    const long line = Send(QsciScintillaBase::SCI_LINEFROMPOSITION,
                           static_cast<unsigned long>(PositionOf(offset)));
    const long lineStart =
        Send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long lineEnd =
        line + 1 < Send(QsciScintillaBase::SCI_GETLINECOUNT)
            ? Send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1))
            : Send(QsciScintillaBase::SCI_GETLENGTH);
    const int first = OffsetOf(lineStart);
    if (kind == QAccessible::LineBoundary || kind == QAccessible::ParagraphBoundary)
      return {first, OffsetOf(lineEnd)};
    const TextSpan span = SpanAround(Bytes(lineStart, lineEnd), offset - first, kind);
    return {first + span.start, first + span.end};
  }

  // The editor keeps the index per line only once someone asks for it.
  void KeepIndex() const { KeepIndexOf(Box()); }

  // The characters before a place in the text, counted from its line's start.
  int OffsetOf(long position) const {
    KeepIndex();
    const long line =
        Send(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const long lineStart =
        Send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long before =
        Send(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
             QsciScintillaBase::SC_LINECHARACTERINDEX_UTF32);
    return static_cast<int>(before + Send(QsciScintillaBase::SCI_COUNTCHARACTERS,
                                          static_cast<unsigned long>(lineStart), position));
  }

  // The place of a character, an offset beyond either end taken to that end.
  long PositionOf(int offset) const {
    KeepIndex();
    const long length = Send(QsciScintillaBase::SCI_GETLENGTH);
    if (offset <= 0) return 0;
    const long line =
        Send(QsciScintillaBase::SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(offset),
             QsciScintillaBase::SC_LINECHARACTERINDEX_UTF32);
    const long lineStart =
        Send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long before =
        Send(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
             QsciScintillaBase::SC_LINECHARACTERINDEX_UTF32);
    const long position = Send(QsciScintillaBase::SCI_POSITIONRELATIVE,
                               static_cast<unsigned long>(lineStart), offset - before);
    // Past the end the editor answers with no place at all.
    return position <= 0 && offset - before > 0 ? length : position;
  }
};

QAccessibleInterface* MakeMemoAccessible(const QString& /*className*/, QObject* object) {
  if (auto* box = qobject_cast<TMemo*>(object)) return new MemoAccessible(box);
  return nullptr;
}

void (*listener)(QAccessibleEvent*) = nullptr;

void Tell(QAccessibleEvent& event) {
  if (listener != nullptr)
    listener(&event);
  else
    QAccessible::updateAccessibility(&event);
}

void KeepIndexOf(TMemo& box) {
  if ((box.SendScintilla(QsciScintillaBase::SCI_GETLINECHARACTERINDEX) &
       QsciScintillaBase::SC_LINECHARACTERINDEX_UTF32) == 0)
    box.SendScintilla(QsciScintillaBase::SCI_ALLOCATELINECHARACTERINDEX,
                      static_cast<unsigned long>(QsciScintillaBase::SC_LINECHARACTERINDEX_UTF32));
}

MemoAccessible* ViewOf(TMemo& box) {
  return dynamic_cast<MemoAccessible*>(QAccessible::queryAccessibleInterface(&box));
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

bool ScreenReaderListens() { return listener != nullptr || QAccessible::isActive(); }

void ListenAsScreenReader(void (*hear)(QAccessibleEvent* event)) {
  listener = hear;
  for (QWidget* widget : QApplication::allWidgets())
    if (auto* box = qobject_cast<TMemo*>(widget)) {
      box->WatchChanges();
      KeepScreenReaderIndex(*box);
    }
}

void KeepScreenReaderIndex(TMemo& box) {
  if (ScreenReaderListens()) KeepIndexOf(box);
}

void TellScreenReaderOfSelection(TMemo& box) {
  if (!ScreenReaderListens()) return;
  if (MemoAccessible* view = ViewOf(box)) view->TellCaretAndSelection();
}

// Only the notices before a change: the editor's own view answers the notices
// after one, counting from the start of the text each time.
int ChangesToldToScreenReaders() {
  return QsciScintillaBase::SC_MOD_BEFOREINSERT | QsciScintillaBase::SC_MOD_BEFOREDELETE;
}

void TellScreenReaderOfChange(TMemo& box, int modificationType, long position, long length) {
  if (!ScreenReaderListens()) return;
  if (MemoAccessible* view = ViewOf(box)) view->BeforeChange(modificationType, position, length);
}

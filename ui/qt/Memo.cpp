#include "Memo.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QString>
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "ClipboardForms.h"
#include "LongLineStyling.h"
#include "MemoAccessible.h"
#include "MemoFocusFrame.h"
#include "Utf16Utf8.h"

using quelvaro::window::Breaks;
using quelvaro::window::FromUtf8;
using quelvaro::window::OfferedText;
using quelvaro::window::OffersPlainText;
using quelvaro::window::PlainTextOnDemand;
using quelvaro::window::ToUtf8;
using quelvaro::window::WithCrLfBreaks;

namespace {

// The longest line of the bytes, by bytes.
std::string_view LongestLine(std::string_view bytes) {
  std::string_view longest;
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p <= end) {
    const char* stop = p;
    while (stop < end && *stop != '\n' && *stop != '\r') {
      const void* lf = std::memchr(stop, '\n', static_cast<std::size_t>(end - stop));
      const char* const next = lf != nullptr ? static_cast<const char*>(lf) : end;
      const void* cr = std::memchr(stop, '\r', static_cast<std::size_t>(next - stop));
      stop = cr != nullptr ? static_cast<const char*>(cr) : next;
    }
    if (static_cast<std::size_t>(stop - p) > longest.size())
      longest = std::string_view(p, static_cast<std::size_t>(stop - p));
    p = stop + 1;
  }
  return longest;
}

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

constexpr long kPadding = 4;

// The characters an editor for programs spells out in black blocks: the C0
// controls other than TAB, LF and CR, DEL, and the line breaks of Unicode
// (NEL, LS, PS), each in UTF-8.
constexpr const char* kSpeltOut[] = {
    "\x01", "\x02", "\x03", "\x04", "\x05", "\x06",     "\x07",         "\x08",
    "\x0b", "\x0c", "\x0e", "\x0f", "\x10", "\x11",     "\x12",         "\x13",
    "\x14", "\x15", "\x16", "\x17", "\x18", "\x19",     "\x1a",         "\x1b",
    "\x1c", "\x1d", "\x1e", "\x1f", "\x7f", "\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9"};

// The commands of the editor for programs that a plain edit box does not
// have: line editing, case changes, overtype and zoom.
constexpr QsciCommand::Command kExtraCommands[] = {
    QsciCommand::LineDelete,
    QsciCommand::LineCut,
    QsciCommand::LineCopy,
    QsciCommand::LineTranspose,
    QsciCommand::LineDuplicate,
    QsciCommand::MoveSelectedLinesUp,
    QsciCommand::MoveSelectedLinesDown,
    QsciCommand::SelectionDuplicate,
    QsciCommand::SelectionLowerCase,
    QsciCommand::SelectionUpperCase,
    QsciCommand::EditToggleOvertype,
    QsciCommand::ZoomIn,
    QsciCommand::ZoomOut,
    QsciCommand::ReverseLines,
    QsciCommand::Formfeed,
    QsciCommand::VerticalCentreCaret,
    QsciCommand::DeleteLineLeft,
    QsciCommand::DeleteLineRight,
    QsciCommand::ParaDown,
    QsciCommand::ParaDownExtend,
    QsciCommand::ParaUp,
    QsciCommand::ParaUpExtend,
    QsciCommand::WordPartLeft,
    QsciCommand::WordPartLeftExtend,
    QsciCommand::WordPartRight,
    QsciCommand::WordPartRightExtend,
    QsciCommand::LineScrollDown,
    QsciCommand::LineScrollUp,
    QsciCommand::LineDownRectExtend,
    QsciCommand::LineUpRectExtend,
    QsciCommand::CharLeftRectExtend,
    QsciCommand::CharRightRectExtend,
    QsciCommand::HomeRectExtend,
    QsciCommand::VCHomeRectExtend,
    QsciCommand::LineEndRectExtend,
    QsciCommand::PageUpRectExtend,
    QsciCommand::PageDownRectExtend,
    // The box's own paste and copy take these keys, see keyPressEvent.
    QsciCommand::Paste,
    QsciCommand::SelectionCopy,
};

// The editor tells the screen reader of every change with the place it
// happened as a count of the characters before it, counted from the start of
// the text each time: with a whole sheet in the box every key and every
// command would take a second. While no screen reader listens, nobody is
// told; once one does, the box's own view tells it (see MemoAccessible.h).
class ChangesToldOnlyToScreenReaders : public QAccessible::ActivationObserver {
 public:
  static void Apply(TMemo& box) {
    // Qt's list of observers is made as this one goes into it, so it is
    // still there when this one leaves it at the program's end.
    static ChangesToldOnlyToScreenReaders observer;
    box.SendScintilla(
        QsciScintillaBase::SCI_SETMODEVENTMASK,
        ScreenReaderListens() ? static_cast<unsigned long>(ChangesToldToScreenReaders()) : 0UL);
    KeepScreenReaderIndex(box);
  }

  void accessibilityActiveChanged(bool /*active*/) override {
    for (QWidget* widget : QApplication::allWidgets())
      if (auto* box = qobject_cast<TMemo*>(widget)) Apply(*box);
  }

 private:
  ChangesToldOnlyToScreenReaders() { QAccessible::installActivationObserver(this); }
  ~ChangesToldOnlyToScreenReaders() override { QAccessible::removeActivationObserver(this); }
  ChangesToldOnlyToScreenReaders(const ChangesToldOnlyToScreenReaders&) = delete;
  ChangesToldOnlyToScreenReaders& operator=(const ChangesToldOnlyToScreenReaders&) = delete;
};

// Changes the user undoes and redoes as one. A change that failed may leave
// the box on a fresh document, which has no group to end.
class UndoGroup {
 public:
  explicit UndoGroup(TMemo& box)
      : box_(box), document_(box.SendScintillaPtrResult(QsciScintillaBase::SCI_GETDOCPOINTER)) {
    box_.SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION);
  }
  ~UndoGroup() {
    if (box_.SendScintillaPtrResult(QsciScintillaBase::SCI_GETDOCPOINTER) == document_)
      box_.SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION);
  }
  UndoGroup(const UndoGroup&) = delete;
  UndoGroup& operator=(const UndoGroup&) = delete;

 private:
  TMemo& box_;
  void* document_;
};

}  // namespace

TMemo::TMemo(QWidget* parent) : QsciScintilla(parent) {
  UseMemoAccessible();
  UseOwnDocument(false);
  quelvaro::window::StyleLongLines(*this);
  ChangesToldOnlyToScreenReaders::Apply(*this);
  connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
    if ((updated & (SC_UPDATE_SELECTION | SC_UPDATE_CONTENT)) != 0)
      TellScreenReaderOfSelection(*this);
  });
  connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
          [this](int position, int type, const char*, int length) {
            TellScreenReaderOfChange(*this, type, position, length);
          });
  TurnOffEditorExtras();
  ShowFocusFrame(*this);
  // The editor sets a font of its own; the box takes the window's instead.
  QWidget::setFont(QFont());
  ApplyFont();
  // Not focused yet.
  SendScintilla(SCI_HIDESELECTION, 1UL);
}

// A document without a byte of styling beside every byte of text, which a box
// without highlighting has no use for and which would double its memory,
// unless the box holds a line long enough to need its styles to stay quick
// to edit.
void TMemo::UseOwnDocument(bool keepStyles) {
  void* document = reinterpret_cast<void*>(SendScintilla(
      SCI_CREATEDOCUMENT, 0UL,
      static_cast<long>(keepStyles ? SC_DOCUMENTOPTION_DEFAULT : SC_DOCUMENTOPTION_STYLES_NONE)));
  SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
  SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);
  KeepScreenReaderIndex(*this);
}

void TMemo::SetDocumentSettings() {
  setUtf8(true);
  // Enter types CR LF, the box's own line break; pasted text keeps its breaks.
  setEolMode(EolWindows);
}

void TMemo::TurnOffEditorExtras() {
  SetDocumentSettings();
  SendScintilla(SCI_SETPASTECONVERTENDINGS, 0UL);
  setWrapMode(WrapNone);
  for (int margin = 0; margin < margins(); ++margin) setMarginWidth(margin, 0);
  setFolding(NoFoldStyle);
  setCaretLineVisible(false);
  setBraceMatching(NoBraceMatch);
  setAutoIndent(false);
  setIndentationGuides(false);
  setAutoCompletionSource(AcsNone);
  setAutoCompletionThreshold(-1);
  setCallTipsStyle(CallTipsNone);
  // Rectangular and multiple selections belong to editors for programs.
  SendScintilla(SCI_SETMULTIPLESELECTION, 0UL);
  SendScintilla(SCI_SETMOUSESELECTIONRECTANGULARSWITCH, 0UL);
  SendScintilla(SCI_SETRECTANGULARSELECTIONMODIFIER, static_cast<unsigned long>(SCMOD_NORM));
  for (const QsciCommand::Command command : kExtraCommands) {
    if (QsciCommand* found = standardCommands()->find(command)) {
      found->setKey(0);
      found->setAlternateKey(0);
    }
  }
  // Home goes to the start of the row, not to its first non-blank character:
  // a row whose first cell is empty starts with a TAB.
  for (const auto& [from, to] : {std::pair{QsciCommand::VCHome, QsciCommand::Home},
                                 std::pair{QsciCommand::VCHomeExtend, QsciCommand::HomeExtend}}) {
    QsciCommand* const firstNonBlank = standardCommands()->find(from);
    QsciCommand* const start = standardCommands()->find(to);
    if (firstNonBlank == nullptr || start == nullptr) continue;
    const int key = firstNonBlank->key();
    firstNonBlank->setKey(0);
    start->setKey(key);
  }
  // The mouse wheel with Ctrl zooms in an editor for programs; here the
  // characters keep their size.
  connect(this, &QsciScintillaBase::SCN_ZOOM, this, [this] {
    if (SendScintilla(SCI_GETZOOM) != 0) SendScintilla(SCI_SETZOOM, 0UL);
  });
  // The horizontal scroll bar spans the longest line: measured when text is
  // set or pasted, and widened further whenever a longer line is drawn.
  // Characters a plain box shows as a blank or as the font's own glyph, such
  // as line and paragraph separators and C0 controls, are not spelt out in
  // black blocks as an editor for programs does; the text stays as it is.
  for (const char* const character : kSpeltOut)
    SendScintilla(SCI_CLEARREPRESENTATION, character, nullptr);
  // The few pixels between the text and the box's border a text box has.
  SendScintilla(SCI_SETMARGINLEFT, 0UL, kPadding);
  SendScintilla(SCI_SETMARGINRIGHT, 0UL, kPadding);
  setScrollWidth(1);
  setScrollWidthTracking(true);
  horizontalScrollBar()->setVisible(true);
  verticalScrollBar()->setVisible(true);
}

void TMemo::ApplyFont() {
  const QFont font = this->font();
  const QByteArray family = font.family().toUtf8();
  double points = font.pointSizeF();
  if (points <= 0) points = QFontInfo(font).pointSizeF();
  SendScintilla(SCI_STYLESETFONT, static_cast<unsigned long>(STYLE_DEFAULT), family.constData());
  SendScintilla(SCI_STYLESETSIZEFRACTIONAL, static_cast<unsigned long>(STYLE_DEFAULT),
                static_cast<long>(points * static_cast<int>(SC_FONT_SIZE_MULTIPLIER) + 0.5));
  SendScintilla(SCI_STYLESETWEIGHT, static_cast<unsigned long>(STYLE_DEFAULT),
                static_cast<long>(font.weight()));
  SendScintilla(SCI_STYLESETITALIC, static_cast<unsigned long>(STYLE_DEFAULT),
                static_cast<long>(font.italic()));
  SendScintilla(SCI_STYLECLEARALL);
}

void TMemo::changeEvent(QEvent* event) {
  QsciScintilla::changeEvent(event);
  if (event->type() == QEvent::FontChange) ApplyFont();
}

std::u16string TMemo::Text() const { return FromUtf8<std::u16string>(HeldUtf8(), Breaks::kCrLf); }

void TMemo::SetText(std::u16string_view text) {
  ReplaceAll(ToUtf8<std::string>(text.data(), text.data() + text.size()));
}

std::string TMemo::Utf8Text() const { return WithCrLfBreaks(HeldUtf8()); }

std::string_view TMemo::HeldUtf8() const {
  const auto length = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
  if (length == 0) return {};
  return {static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER)), length};
}

void TMemo::AppendUtf8(std::string_view text) {
  if (text.empty()) return;
  const long start = SendScintilla(SCI_GETLENGTH);
  try {
    SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(text.size()), text.data());
  } catch (...) {
    Recover();
    throw;
  }
  ThrowOnFailure();
  FollowLongestLine(text, start);
}

// With the history empty, the box moves to the document the command's text
// needs, each way, without losing a step.
TMemo::CommandStep::CommandStep(TMemo& box, bool longLine) : box_(box), document_() {
  if (box_.SendScintilla(SCI_GETUNDOCOLLECTION) != 0) box_.SendScintilla(SCI_EMPTYUNDOBUFFER);
  if (longLine != box_.KeepsStyles()) box_.MoveToDocumentKeepingStyles(longLine);
  document_ = box_.SendScintillaPtrResult(SCI_GETDOCPOINTER);
  box_.SendScintilla(SCI_BEGINUNDOACTION);
}

TMemo::CommandStep::~CommandStep() {
  if (box_.SendScintillaPtrResult(SCI_GETDOCPOINTER) == document_)
    box_.SendScintilla(SCI_ENDUNDOACTION);
}

void TMemo::Reserve(std::size_t bytes) {
  const auto length = static_cast<unsigned long>(SendScintilla(SCI_GETLENGTH));
  // The editor moves its whole text to a new place when its gap for more
  // text closes, as soon as its text is read whole: some room stays.
  constexpr unsigned long kRoomLeft = 64 * 1024;
  SendScintilla(SCI_ALLOCATE, length + static_cast<unsigned long>(bytes) + kRoomLeft);
  ThrowOnFailure();
}

// The editor keeps a failure, memory that ran out in practice, to itself and
// carries on as if nothing had happened; the command that asked for the
// change must fail instead of leaving the box short of text.
void TMemo::ThrowOnFailure() {
  if (SendScintilla(SCI_GETSTATUS) < SC_STATUS_FAILURE) return;
  Recover();
  throw std::bad_alloc();
}

// After a failed change, from an exception or a failure the editor noted.
void TMemo::Recover() {
  SendScintilla(SCI_SETSTATUS, static_cast<unsigned long>(SC_STATUS_OK));
  if (!TakesChanges()) MoveToFreshDocument(KeepsStyles());
}

// A document that ran out of memory part way through a change can be left
// refusing every change after it.
bool TMemo::TakesChanges() {
  const long length = SendScintilla(SCI_GETLENGTH);
  const bool undo = SendScintilla(SCI_GETUNDOCOLLECTION) != 0;
  SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
  SendScintilla(SCI_APPENDTEXT, uintptr_t{1}, "x");
  const bool took = SendScintilla(SCI_GETLENGTH) == length + 1;
  if (took) SendScintilla(SCI_DELETERANGE, static_cast<unsigned long>(length), 1L);
  SendScintilla(SCI_SETUNDOCOLLECTION, static_cast<unsigned long>(undo));
  SendScintilla(SCI_SETSTATUS, static_cast<unsigned long>(SC_STATUS_OK));
  return took;
}

// The text the box holds goes on in a new document, with the selection and
// the view where they were; only the undo history is lost.
void TMemo::MoveToFreshDocument(bool keepStyles) {
  const std::string text(HeldUtf8());
  const long anchor = SendScintilla(SCI_GETANCHOR);
  const long caret = SendScintilla(SCI_GETCURRENTPOS);
  const long firstLine = SendScintilla(SCI_GETFIRSTVISIBLELINE);
  const long xOffset = SendScintilla(SCI_GETXOFFSET);
  UseOwnDocument(keepStyles);
  SetDocumentSettings();
  SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
  AppendUtf8(text);
  SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
  SendScintilla(SCI_SETSEL, static_cast<unsigned long>(anchor), caret);
  SendScintilla(SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(firstLine));
  SendScintilla(SCI_SETXOFFSET, static_cast<unsigned long>(xOffset));
}

// The same for a box whose document works: should memory run out on the way,
// the box keeps the document it had, text and history.
void TMemo::MoveToDocumentKeepingStyles(bool keepStyles) {
  void* const old = SendScintillaPtrResult(SCI_GETDOCPOINTER);
  SendScintilla(SCI_ADDREFDOCUMENT, 0UL, old);
  try {
    MoveToFreshDocument(keepStyles);
  } catch (...) {
    SendScintilla(SCI_SETDOCPOINTER, 0UL, old);
    SendScintilla(SCI_RELEASEDOCUMENT, 0UL, old);
    throw;
  }
  SendScintilla(SCI_RELEASEDOCUMENT, 0UL, old);
}

bool TMemo::KeepsStyles() const {
  return (SendScintilla(SCI_GETDOCUMENTOPTIONS) & SC_DOCUMENTOPTION_STYLES_NONE) == 0;
}

// Text with a long line coming into a box without styles moves the box to a
// document with them first. The undo history before the change is lost, the
// change itself is undone as usual; a command's step loses nothing, having
// chosen its document as it started.
void TMemo::KeepStylesFor(bool longLine) {
  if (longLine && !KeepsStyles()) MoveToDocumentKeepingStyles(true);
}

void TMemo::clear() { ReplaceAll({}); }

void TMemo::ShowStart() {
  SendScintilla(SCI_GOTOPOS, 0UL);
  SendScintilla(SCI_SETXOFFSET, 0UL);
}

void TMemo::paste() { PasteFrom(QClipboard::Clipboard); }

std::optional<QByteArray> TMemo::ClipboardText(QClipboard::Mode mode) const {
  const QMimeData* source = QGuiApplication::clipboard()->mimeData(mode);
  if (source == nullptr || !canInsertFromMimeData(source)) return std::nullopt;
  bool rectangular = false;
  return fromMimeData(source, rectangular);
}

bool TMemo::HoldsLongLine(std::string_view utf8) {
  return quelvaro::window::HoldsLineNeedingStyles(utf8);
}

bool TMemo::HoldsLongLine(const QByteArray& utf8) {
  return HoldsLongLine(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

long TMemo::LengthOfLineAt(long position) const {
  return SendScintilla(SCI_LINELENGTH,
                       static_cast<unsigned long>(SendScintilla(
                           SCI_LINEFROMPOSITION, static_cast<unsigned long>(position))));
}

// The editor's own paste turns every line break into the box's; this one
// inserts the text as it came, as one step the user can undo.
void TMemo::PasteFrom(QClipboard::Mode mode) {
  if (isReadOnly()) return;
  if (const std::optional<QByteArray> text = ClipboardText(mode)) PasteText(*text);
}

void TMemo::PasteText(const QByteArray& text) {
  if (isReadOnly()) return;
  const std::string_view utf8(text.constData(), static_cast<std::size_t>(text.size()));
  // The text's first and last lines join the line it goes into.
  const std::size_t first = std::min(utf8.find_first_of("\r\n"), utf8.size());
  const std::size_t lastBreak = utf8.find_last_of("\r\n");
  const std::size_t last =
      lastBreak == std::string_view::npos ? utf8.size() : utf8.size() - lastBreak - 1;
  const auto joined =
      static_cast<std::size_t>(LengthOfLineAt(SendScintilla(SCI_GETSELECTIONSTART)));
  // A box with an undo history keeps it, and its document, at the cost of
  // slower keys in that line.
  if (SendScintilla(SCI_CANUNDO) == 0)
    KeepStylesFor(HoldsLongLine(utf8) ||
                  quelvaro::window::NeedsStyles(joined + std::max(first, last)));
  const UndoGroup group(*this);
  const long start = SendScintilla(SCI_GETSELECTIONSTART);
  try {
    SendScintilla(SCI_REPLACESEL, 0UL, text.constData());
  } catch (...) {
    Recover();
    throw;
  }
  ThrowOnFailure();
  FollowLongestLine(utf8, start);
}

void TMemo::copy() {
  if (SendScintilla(SCI_GETSELECTIONEMPTY) == 0) CopySelection();
}

// The selection goes to the clipboard straight from the box's text, without
// the two copies of it the editor's own copy makes on the way.
void TMemo::CopySelection() {
  const auto start = static_cast<std::size_t>(SendScintilla(SCI_GETSELECTIONSTART));
  const auto end = static_cast<std::size_t>(SendScintilla(SCI_GETSELECTIONEND));
  const std::string_view selected = HeldUtf8().substr(start, end - start);
  QGuiApplication::clipboard()->setMimeData(
      new PlainTextOnDemand(QByteArray(selected.data(), static_cast<qsizetype>(selected.size()))));
}

// Ctrl+Shift+Z redoes as Ctrl+Y does; Ctrl+Tab types a TAB, as in a
// multi-line box of a Windows dialog, while Tab moves the focus on.
void TMemo::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (event->matches(QKeySequence::Paste)) {
    paste();
  } else if (event->matches(QKeySequence::Copy)) {
    copy();
  } else if (key == Qt::Key_Z && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
    if (!isReadOnly()) redo();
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

// A middle click pastes the text selected anywhere on the screen, as every
// text box on X11 does, with the same care as any other paste.
void TMemo::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection()) {
    QsciScintilla::mousePressEvent(event);
    return;
  }
  const QPoint at = event->position().toPoint();
  const long position = SendScintilla(SCI_POSITIONFROMPOINT, static_cast<unsigned long>(at.x()),
                                      static_cast<long>(at.y()));
  SendScintilla(SCI_SETEMPTYSELECTION, static_cast<unsigned long>(position));
  PasteFrom(QClipboard::Selection);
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

void TMemo::ReplaceAll(std::string_view utf8) {
  KeepStylesFor(HoldsLongLine(utf8));
  const UndoGroup group(*this);
  SendScintilla(SCI_CLEARALL);
  SendScintilla(SCI_SETSCROLLWIDTH, 1UL);
  AppendUtf8(utf8);
}

// The horizontal scroll bar reaches the end of the longest line of the text
// put in at start, measured as the box lays it out. Laying out a line costs
// time in proportion to its length, once: the box lays out the lines it
// shows anyway, and keeps the caret's line laid out.
void TMemo::FollowLongestLine(std::string_view text, long start) {
  const std::string_view longest = LongestLine(text);
  if (longest.empty()) return;
  const long line = SendScintilla(
      SCI_LINEFROMPOSITION, static_cast<unsigned long>(start + (longest.data() - text.data())));
  const long from = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  const long to = SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
  // Styled first, a long line is measured in pieces the box measures once.
  SendScintilla(SCI_COLOURISE, static_cast<unsigned long>(from), to);
  const long width = SendScintilla(SCI_POINTXFROMPOSITION, 0UL, to) -
                     SendScintilla(SCI_POINTXFROMPOSITION, 0UL, from);
  // Room for the caret after the last character.
  const long wanted = width + 2 * kPadding;
  if (wanted > SendScintilla(SCI_GETSCROLLWIDTH))
    SendScintilla(SCI_SETSCROLLWIDTH, static_cast<unsigned long>(wanted));
}

bool TMemo::canInsertFromMimeData(const QMimeData* source) const {
  return source != nullptr && OffersPlainText(*source);
}

QByteArray TMemo::fromMimeData(const QMimeData* source, bool& rectangular) const {
  rectangular = false;
  if (source == nullptr) return {};
  return OfferedText(*source);
}

QMimeData* TMemo::toMimeData(const QByteArray& text, bool /*rectangular*/) const {
  // Shares the editor's copy of the selection rather than making another.
  return new PlainTextOnDemand(text);
}

void TMemo::dropEvent(QDropEvent* event) {
  QsciScintilla::dropEvent(event);
  // The drag is over, here as much as if it had left the box.
  QDragLeaveEvent over;
  QsciScintilla::dragLeaveEvent(&over);
}

bool TMemo::focusNextPrevChild(bool next) { return QWidget::focusNextPrevChild(next); }

void TMemo::focusInEvent(QFocusEvent* event) {
  SendScintilla(SCI_HIDESELECTION, 0UL);
  QsciScintilla::focusInEvent(event);
}

void TMemo::focusOutEvent(QFocusEvent* event) {
  QsciScintilla::focusOutEvent(event);
  if (event->reason() != Qt::PopupFocusReason) SendScintilla(SCI_HIDESELECTION, 1UL);
}

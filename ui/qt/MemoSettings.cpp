// The editor's settings: a plain edit box rather than an editor for programs,
// in the window's font, its selection shown only while it has the focus, and
// its horizontal scroll bar as wide as its longest line.
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QFontInfo>
#include <QScrollBar>
#include <cstring>
#include <utility>

#include "LongLineStyling.h"
#include "Memo.h"
#include "MemoAccessible.h"
#include "MemoFocusFrame.h"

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
    box.WatchChanges();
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
  connect(
      this, &QsciScintillaBase::SCN_MODIFIED, this,
      [this](int position, int type, const char*, int length) { Notice(type, position, length); });
  TurnOffEditorExtras();
  ShowFocusFrame(*this);
  // The editor sets a font of its own; the box takes the window's instead.
  QWidget::setFont(QFont());
  ApplyFont();
  // Not focused yet.
  SendScintilla(SCI_HIDESELECTION, 1UL);
}

void TMemo::WatchChanges() {
  const int reader = ScreenReaderListens() ? ChangesToldToScreenReaders() : 0;
  const int lent = lent_.empty() ? 0 : SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE;
  const int command = madeByCommand_ == nullptr ? 0 : SC_MOD_CONTAINER;
  SendScintilla(SCI_SETMODEVENTMASK, static_cast<unsigned long>(reader | lent | command));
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

void TMemo::focusInEvent(QFocusEvent* event) {
  SendScintilla(SCI_HIDESELECTION, 0UL);
  QsciScintilla::focusInEvent(event);
}

void TMemo::focusOutEvent(QFocusEvent* event) {
  QsciScintilla::focusOutEvent(event);
  if (event->reason() != Qt::PopupFocusReason) SendScintilla(SCI_HIDESELECTION, 1UL);
}

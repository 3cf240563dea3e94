// The clipboard and drag and drop: the text that comes in, cut at its first
// NUL, and the text that goes out, made only when a program asks for it.
#include <QClipboard>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <optional>

#include "ClipboardForms.h"
#include "LentText.h"
#include "Memo.h"
#include "MemoAccessible.h"
#include "XSelectionReader.h"

using quelvaro::window::LentText;
using quelvaro::window::OfferedText;
using quelvaro::window::OffersPlainText;
using quelvaro::window::PlainTextOnDemand;
using quelvaro::window::ReadX11Text;
using quelvaro::window::TextOfUtf8;

void TMemo::paste() { PasteFrom(QClipboard::Clipboard); }

std::optional<QByteArray> TMemo::ClipboardText(QClipboard::Mode mode) const {
  if (std::optional<QByteArray> sent = ReadX11Text(mode)) return TextOfUtf8(*std::move(sent));
  const QMimeData* source = QGuiApplication::clipboard()->mimeData(mode);
  if (source == nullptr || !canInsertFromMimeData(source)) return std::nullopt;
  bool rectangular = false;
  return fromMimeData(source, rectangular);
}

// The editor's own paste turns every line break into the box's; this one
// inserts the text as it came, as one step the user can undo.
void TMemo::PasteFrom(QClipboard::Mode mode) {
  if (isReadOnly()) return;
  if (const std::optional<QByteArray> text = ClipboardText(mode)) PasteText(*text);
}

void TMemo::copy() {
  if (SendScintilla(SCI_GETSELECTIONEMPTY) == 0) CopySelection();
}

// The selection goes to the clipboard lent from the box's text, without the
// two copies of it the editor's own copy makes on the way.
void TMemo::CopySelection() {
  QGuiApplication::clipboard()->setMimeData(new PlainTextOnDemand(
      Lend(SendScintilla(SCI_GETSELECTIONSTART), SendScintilla(SCI_GETSELECTIONEND))));
}

// The editor's own Select All would make two copies of the whole text for
// the primary selection; this selection is lent instead.
void TMemo::selectAll(bool select) {
  if (!select) {
    QsciScintilla::selectAll(false);
    return;
  }
  SelectWhole(false);
}

void TMemo::SelectAllFromTheStart() { SelectWhole(true); }

void TMemo::SelectWhole(bool caretAtStart) {
  const long length = SendScintilla(SCI_GETLENGTH);
  if (caretAtStart)
    SendScintilla(SCI_SETSELECTION, 0UL, length);
  else
    SendScintilla(SCI_SETSELECTION, static_cast<unsigned long>(length), 0L);
  TellScreenReaderOfSelection(*this);
  if (length > 0 && QGuiApplication::clipboard()->supportsSelection())
    QGuiApplication::clipboard()->setMimeData(new PlainTextOnDemand(Lend(0, length)),
                                              QClipboard::Selection);
}

// The same stretch lent twice, to the clipboard and as the primary
// selection, is one loan, copied out once should the box change.
std::shared_ptr<const LentText> TMemo::Lend(long start, long end) {
  const auto from = static_cast<std::size_t>(start);
  const auto to = static_cast<std::size_t>(end);
  std::erase_if(lent_, [](const std::weak_ptr<LentText>& text) { return text.expired(); });
  if (!lent_.empty())
    if (std::shared_ptr<LentText> last = lent_.back().lock(); last->Lends(from, to)) return last;
  auto lent = std::make_shared<LentText>(*this, from, to);
  lent_.push_back(lent);
  WatchChanges();
  return lent;
}

void TMemo::KeepLentText() {
  if (lent_.empty()) return;
  for (const std::weak_ptr<LentText>& text : lent_)
    if (const std::shared_ptr<LentText> held = text.lock()) held->Keep();
  lent_.clear();
  WatchChanges();
}

void TMemo::FollowLentText(bool insertion, long position, long length) {
  if (lent_.empty()) return;
  std::erase_if(lent_, [&](const std::weak_ptr<LentText>& text) {
    const std::shared_ptr<LentText> held = text.lock();
    return held == nullptr || !held->Follow(insertion, static_cast<std::size_t>(position),
                                            static_cast<std::size_t>(length));
  });
  WatchChanges();
}

TMemo::~TMemo() {
  KeepLentText();
  ReleaseCommandDocuments();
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

// The box's document: which kind it is (a style beside every byte of text or
// none), moving to the other kind without losing an undo step, the command's
// undo step, and the text going in and out of it.
#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <utility>

#include "LongLineStyling.h"
#include "Memo.h"
#include "MemoAccessible.h"
#include "Utf16Utf8.h"

using quelvaro::window::Breaks;
using quelvaro::window::FromUtf8;
using quelvaro::window::ToUtf8;
using quelvaro::window::WithCrLfBreaks;

// Changes the user undoes and redoes as one. A change that failed may leave
// the box on a fresh document, or with the editor's groups dropped, with no
// group to end: the editor asserts on ending a group that is not open.
class TMemo::UndoGroup {
 public:
  // The editor needs room to open the group.
  explicit UndoGroup(TMemo& box)
      : box_(box),
        document_(box.SendScintillaPtrResult(SCI_GETDOCPOINTER)),
        dropped_(box.undoGroupsDropped_) {
    box_.SendScintilla(SCI_BEGINUNDOACTION);
    if (box_.SendScintilla(SCI_GETSTATUS) < SC_STATUS_FAILURE) return;
    box_.SendScintilla(SCI_SETSTATUS, static_cast<unsigned long>(SC_STATUS_OK));
    throw std::bad_alloc();
  }
  ~UndoGroup() {
    if (box_.SendScintillaPtrResult(SCI_GETDOCPOINTER) == document_ &&
        box_.undoGroupsDropped_ == dropped_)
      box_.SendScintilla(SCI_ENDUNDOACTION);
  }
  UndoGroup(const UndoGroup&) = delete;
  UndoGroup& operator=(const UndoGroup&) = delete;

 private:
  TMemo& box_;
  void* document_;
  int dropped_;
};

// Turning the editor's undo history on or off drops the groups it has open.
void TMemo::CollectUndo(bool collect) {
  SendScintilla(SCI_SETUNDOCOLLECTION, static_cast<unsigned long>(collect));
  ++undoGroupsDropped_;
}

// A document without a byte of styling beside every byte of text, which a box
// without highlighting has no use for and which would double its memory,
// unless the box holds a line long enough to need its styles to stay quick
// to edit.
void TMemo::UseOwnDocument(bool keepStyles) {
  KeepLentText();
  ReleaseCommandDocuments();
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

// The undo history's mark of a command's step, which the box itself undoes
// and redoes by changing documents.
constexpr unsigned long kCommandStep = 1;

TMemo::CommandStep::CommandStep(TMemo& box, bool longLine)
    : box_(box),
      before_(box.SendScintillaPtrResult(SCI_GETDOCPOINTER)),
      undoable_(box.SendScintilla(SCI_GETUNDOCOLLECTION) != 0),
      wasEmpty_(box.SendScintilla(SCI_GETLENGTH) == 0),
      failures_(std::uncaught_exceptions()) {
  box_.ReleaseCommandDocuments();
  box_.SendScintilla(SCI_ADDREFDOCUMENT, 0UL, before_);
  if (undoable_) box_.SendScintilla(SCI_EMPTYUNDOBUFFER);
  try {
    box_.Notice(SC_MOD_BEFOREDELETE, 0, box_.SendScintilla(SCI_GETLENGTH));
    box_.UseOwnDocument(longLine);
    box_.SetDocumentSettings();
  } catch (...) {
    box_.SendScintilla(SCI_RELEASEDOCUMENT, 0UL, before_);
    throw;
  }
  // The text the command puts in is kept by its document alone.
  box_.CollectUndo(false);
}

TMemo::CommandStep::~CommandStep() {
  if (std::uncaught_exceptions() > failures_) {
    try {
      box_.SwitchDocument(before_);
    } catch (...) {
      // The box shows what the command left; its document is still whole.
    }
    box_.SendScintilla(SCI_RELEASEDOCUMENT, 0UL, before_);
    return;
  }
  void* const made = box_.SendScintillaPtrResult(SCI_GETDOCPOINTER);
  box_.CollectUndo(undoable_);
  // An empty box left empty has no step to undo, as with the editor's own.
  const bool changed = !wasEmpty_ || box_.SendScintilla(SCI_GETLENGTH) > 0;
  if (!undoable_ || made == before_ || !changed) {
    box_.SendScintilla(SCI_RELEASEDOCUMENT, 0UL, before_);
    return;
  }
  box_.SendScintilla(SCI_ADDUNDOACTION, kCommandStep, 0L);
  box_.HoldCommandDocuments(before_, made);
}

void TMemo::HoldCommandDocuments(void* before, void* made) {
  SendScintilla(SCI_ADDREFDOCUMENT, 0UL, made);
  beforeCommand_ = before;
  madeByCommand_ = made;
  WatchChanges();
}

void TMemo::ReleaseCommandDocuments() {
  for (void** held : {&beforeCommand_, &madeByCommand_}) {
    if (*held != nullptr) SendScintilla(SCI_RELEASEDOCUMENT, 0UL, *held);
    *held = nullptr;
  }
  WatchChanges();
}

// The box shows another of its documents: what it lent is copied out of the
// one it leaves, and a screen reader hears the one text go and the other come.
void TMemo::SwitchDocument(void* document) {
  Notice(SC_MOD_BEFOREDELETE, 0, SendScintilla(SCI_GETLENGTH));
  SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
  KeepScreenReaderIndex(*this);
  Notice(SC_MOD_BEFOREINSERT, 0, SendScintilla(SCI_GETLENGTH));
}

// The editor reached the mark of the command's step in the history of the
// document it shows, and undid or redid it: the box changes to the other
// document, whose history is made to match, the step waiting to be redone in
// the document before the command and done in the document it made.
void TMemo::ChangeBetweenCommandDocuments(bool undone) {
  void* const shown = SendScintillaPtrResult(SCI_GETDOCPOINTER);
  void* const to = undone ? beforeCommand_ : madeByCommand_;
  if (to == nullptr || shown != (undone ? madeByCommand_ : beforeCommand_)) return;
  SwitchDocument(to);
  replaying_ = true;
  if (undone) {
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_ADDUNDOACTION, kCommandStep, 0L);
    SendScintilla(SCI_UNDO);
  } else {
    SendScintilla(SCI_REDO);
  }
  replaying_ = false;
}

void TMemo::undo() {
  commandStepReached_ = false;
  SendScintilla(SCI_UNDO);
  if (std::exchange(commandStepReached_, false)) ChangeBetweenCommandDocuments(true);
}

void TMemo::redo() {
  commandStepReached_ = false;
  SendScintilla(SCI_REDO);
  if (std::exchange(commandStepReached_, false)) ChangeBetweenCommandDocuments(false);
}

// A change the editor announces before it makes it.
void TMemo::Notice(int type, long position, long length) {
  if ((type & SC_MOD_CONTAINER) != 0) {
    if (!replaying_) commandStepReached_ = true;
    return;
  }
  if (length <= 0) return;
  FollowLentText((type & SC_MOD_BEFOREINSERT) != 0, position, length);
  TellScreenReaderOfChange(*this, type, position, length);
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
  CollectUndo(false);
  SendScintilla(SCI_APPENDTEXT, uintptr_t{1}, "x");
  const bool took = SendScintilla(SCI_GETLENGTH) == length + 1;
  if (took) SendScintilla(SCI_DELETERANGE, static_cast<unsigned long>(length), 1L);
  CollectUndo(undo);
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
  const bool undo = SendScintilla(SCI_GETUNDOCOLLECTION) != 0;
  UseOwnDocument(keepStyles);
  SetDocumentSettings();
  CollectUndo(false);
  AppendUtf8(text);
  CollectUndo(undo);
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

void TMemo::ReplaceAll(std::string_view utf8) {
  KeepStylesFor(HoldsLongLine(utf8));
  const UndoGroup group(*this);
  SendScintilla(SCI_CLEARALL);
  SendScintilla(SCI_SETSCROLLWIDTH, 1UL);
  AppendUtf8(utf8);
}

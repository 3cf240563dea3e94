// A multi-line text box of the main window: plain text only, in and out.
//
// The box is a Scintilla editor, which holds its text as one UTF-8 buffer and
// lays out only the lines it shows, so a whole sheet of rows goes in and out
// in a fraction of a second. Everything an editor for programs adds (margins,
// highlighting, folding, completion, its own line-editing keys) is off: the
// box behaves as a plain edit box.
//
// Each of its jobs has a file of its own: MemoDocument.cpp (the box's document,
// with or without styles, and the command's undo step), MemoSettings.cpp (the
// editor's settings), MemoClipboard.cpp (the clipboard and drag and drop) and
// MemoKeysAndMenu.cpp (the keys and the right-click menu).
#pragma once

#include <Qsci/qsciscintilla.h>

#include <QByteArray>
#include <QClipboard>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QMimeData;

namespace quelvaro::window {
class LentText;
}

class TMemo : public QsciScintilla {
  Q_OBJECT

 public:
  explicit TMemo(QWidget* parent = nullptr);
  ~TMemo() override;

  // The box's whole text with its line breaks as CR LF. Every other character
  // comes out as the box holds it: no-break spaces, line and paragraph
  // separators and unpaired surrogates included.
  std::u16string Text() const;

  // A command's changes to the box, undone and redone by the user as one
  // step. The command fills a document of its own, which takes the place of
  // the box's document: the step to undo is the change between the two
  // documents, each held whole, so that the editor keeps no copy of the text
  // the command put in, nor of the text it took out, in its undo history. The
  // step starts the box's undo history afresh, so that the history holds at
  // most what one command took out and put in. Whether the command puts in a
  // long line (HoldsLongLine) decides whether the new document keeps a style
  // for every byte of its text, which only a long line needs (see
  // LongLineStyling.h). A command that fails leaves the box as it was.
  class CommandStep {
   public:
    explicit CommandStep(TMemo& box, bool longLine = false);
    ~CommandStep();
    CommandStep(const CommandStep&) = delete;
    CommandStep& operator=(const CommandStep&) = delete;

   private:
    TMemo& box_;
    void* before_;
    bool undoable_;
    bool wasEmpty_;
    int failures_;
  };

  // Undoes and redoes as the editor does, and a command's step by changing
  // between its two documents.
  void undo() override;
  void redo() override;

  // Scrolls to the start of the text, with the caret there, as a box a
  // command has filled shows it.
  void ShowStart();

  // Replaces the box's whole text. CR, LF and CR LF each break a line.
  void SetText(std::u16string_view text);

  // The same whole text in UTF-8, with its line breaks as CR LF. An unpaired
  // surrogate is written as its own three bytes, as the box holds it.
  std::string Utf8Text() const;

  // The box's bytes as it holds them, its line breaks as they came (CR, LF or
  // CR LF). Valid until the box changes.
  std::string_view HeldUtf8() const;

  // Adds UTF-8 text at the end of the box.
  void AppendUtf8(std::string_view text);

  // Makes room for that many more bytes, so that text appended in pieces
  // does not move the box's text again and again.
  void Reserve(std::size_t bytes);

  // Pastes the clipboard's text at the caret, replacing the selection.
  void paste() override;

  // The text paste() would put in, in UTF-8, if the clipboard offers text.
  std::optional<QByteArray> ClipboardText(QClipboard::Mode mode = QClipboard::Clipboard) const;

  // Pastes that text at the caret, replacing the selection, as paste() does.
  void PasteText(const QByteArray& text);

  // Whether UTF-8 text holds a line long enough for the box to keep styles.
  static bool HoldsLongLine(std::string_view utf8);
  static bool HoldsLongLine(const QByteArray& utf8);

  // Puts the selection on the clipboard; with nothing selected the
  // clipboard stays as it is, as Ctrl+C leaves it in any text box.
  void copy() override;

  // Puts the selection on the clipboard, an empty one too: the clipboard
  // then holds an empty text.
  void CopySelection();

  // Selects the whole text. On X11 it becomes the primary selection, which a
  // middle click pastes elsewhere, lent as Copy lends it.
  void selectAll(bool select = true) override;

  // Selects the whole text as selectAll() does, with the caret at its start:
  // a reader coming back to the box reads the first row, selected, where
  // the caret at the end would leave it the empty line after the last break.
  void SelectAllFromTheStart();

  // Asks the editor for notice of every change before it is made while
  // someone needs to hear of it: a screen reader that listens, or text of
  // the box lent to the clipboard.
  void WatchChanges();

  // The box is about to change: text it lent is copied out of it first.
  void KeepLentText();

  // Empties the box.
  void clear() override;

 protected:
  // Text comes in from the clipboard or a drop as plain text, in the first
  // plain-text form offered with UTF-8 preferred, and only up to its first
  // NUL: what follows a NUL would show in the box but no command would see it.
  bool canInsertFromMimeData(const QMimeData* source) const override;
  QByteArray fromMimeData(const QMimeData* source, bool& rectangular) const override;

  // The selection goes out as plain text alone, every character as the box
  // holds it and the lines joined by LF, which the platform's clipboard turns
  // into its own line break.
  QMimeData* toMimeData(const QByteArray& text, bool rectangular) const override;

  // Tab and Shift+Tab move the focus on, as in every other control of the window.
  bool focusNextPrevChild(bool next) override;

  // The selection shows only while the box has the focus (or its own
  // right-click menu is open).
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

  // Text dropped into the box leaves no caret at the drop point: the editor
  // keeps drawing one there, without blinking and whatever has the focus,
  // until another drag leaves the box.
  void dropEvent(QDropEvent* event) override;

  // Paste keys and a middle click paste as paste() does; Shift+F10 opens
  // the menu.
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

  // Undo, Redo, Cut, Copy, Paste, Delete and Select All, in the window's
  // language, each offered only when it would do something.
  void contextMenuEvent(QContextMenuEvent* event) override;

  // The box takes the window's font, as every control does.
  void changeEvent(QEvent* event) override;

 private:
  void PasteFrom(QClipboard::Mode mode);
  void OpenMenuAtCaret();
  void MoveByWord(bool forward, bool extend);
  void SelectWhole(bool caretAtStart);
  std::shared_ptr<const quelvaro::window::LentText> Lend(long start, long end);
  void ThrowOnFailure();
  void Recover();
  bool TakesChanges();
  void MoveToFreshDocument(bool keepStyles);
  void MoveToDocumentKeepingStyles(bool keepStyles);
  long LengthOfLineAt(long position) const;
  bool KeepsStyles() const;
  void KeepStylesFor(bool longLine);
  void SetDocumentSettings();
  void UseOwnDocument(bool keepStyles);
  void TurnOffEditorExtras();
  void ApplyFont();
  void ReplaceAll(std::string_view utf8);
  void FollowLongestLine(std::string_view text, long start);
  void SwitchDocument(void* document);
  void HoldCommandDocuments(void* before, void* made);
  void ReleaseCommandDocuments();
  void ChangeBetweenCommandDocuments(bool undone);
  void Notice(int type, long position, long length);
  void FollowLentText(bool insertion, long position, long length);
  void CollectUndo(bool collect);

  class UndoGroup;
  int undoGroupsDropped_ = 0;

  // The documents before and after the last command, held while its step can
  // be undone or redone; whether the editor just undid or redid that step.
  void* beforeCommand_ = nullptr;
  void* madeByCommand_ = nullptr;
  bool commandStepReached_ = false;
  bool replaying_ = false;

  // The text lent to the clipboard that is still on it.
  std::vector<std::weak_ptr<quelvaro::window::LentText>> lent_;
};

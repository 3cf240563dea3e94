// A multi-line text box of the main window: plain text only, in and out.
#pragma once

#include <QPlainTextEdit>
#include <string>
#include <string_view>

class TMemo : public QPlainTextEdit {
  Q_OBJECT

 public:
  using QPlainTextEdit::QPlainTextEdit;

  // The box's whole text with its line breaks as CR LF. Every other character
  // comes out as the box holds it: no-break spaces, line separators and
  // unpaired surrogates included.
  std::u16string Text() const;

  // Replaces the box's whole text. CR, LF and CR LF each break a line.
  void SetText(std::u16string_view text);

 protected:
  // Text comes in from the clipboard or a drop as plain text, and only up to
  // its first NUL: what follows a NUL would show in the box but no command
  // would see it.
  void insertFromMimeData(const QMimeData* source) override;

  // The selection goes out as plain text alone, every character as the box
  // holds it and the lines joined by LF, which the platform's clipboard turns
  // into its own line break.
  QMimeData* createMimeDataFromSelection() const override;
};

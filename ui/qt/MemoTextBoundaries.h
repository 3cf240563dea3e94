// Where a screen reader's word or sentence around a character starts and ends,
// and where Ctrl+Right and Ctrl+Left take the caret, found by Unicode's rules
// (QTextBoundaryFinder) in the character's own line: a word or a sentence
// never runs past a line break, and no query has to look at more of a box
// than one line.
//
// A word is what Unicode's word boundaries part, with two differences users
// of GTK's boxes know: a run of ideographs, written without spaces, is one
// word (张三, 二万九千八百元整), where Unicode parts it into single ideographs;
// and only words hold a letter or a digit, so spaces, tabs and punctuation
// are no stop for the caret. An amount such as 12,500.50 stays one word.
#pragma once

#include <QAccessible>
#include <QString>

struct TextSpan {
  int start;  // characters (code points) from the start of the line
  int end;
};

// The span of the given kind (word or sentence) holding the character at
// `offset` of `line`, counted in characters; an offset at the end of the line
// gets the last span. `line` holds the line's text with its line break.
TextSpan SpanAround(const QString& line, int offset, QAccessible::TextBoundaryType kind);

// The end of the first word of `line` that ends after `offset`, in
// characters, or -1 when no word ends there: Ctrl+Right on Linux.
int NextWordEnd(const QString& line, int offset);

// The start of the last word of `line` that starts before `offset`, in
// characters, or -1 when none does: Ctrl+Left.
int PreviousWordStart(const QString& line, int offset);

// How many characters (code points) the UTF-16 text holds.
int CountCharacters(const QString& text);

// Where a screen reader's word or sentence around a character starts and ends,
// found by Unicode's rules (QTextBoundaryFinder) in the character's own line:
// a word or a sentence never runs past a line break, and no query has to look
// at more of a box than one line. Chinese text without spaces falls apart
// into its ideographs, as Unicode's word boundaries part it.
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

// How many characters (code points) the UTF-16 text holds.
int CountCharacters(const QString& text);

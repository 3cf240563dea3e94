// What a screen reader sees of a box: its text, caret and selection, with the
// places in the text counted in characters (Unicode code points), as AT-SPI
// counts them; Qt's bridge to AT-SPI passes the places on as they are. The
// text can be edited through the view as well, each edit one undo step.
//
// The editor comes with a view of its own for screen readers, but that view
// counts the characters from the start of the text up to the caret after
// every key, caret move and change, whether a screen reader listens or not:
// with a whole sheet in a box each of them would take a second. This one
// finds a place from its line, through an index the editor keeps per line,
// and reads no more than one line for a character, word or line.
#pragma once

class TMemo;

// Makes the boxes' screen reader view this one; once is enough, before any
// box is shown.
void UseMemoAccessible();

// Whether a screen reader listens: Qt says so, or a benchmark listens in its
// place on a platform that has none (offscreen); the benchmark then hears
// every event the boxes tell, as Qt's bridge to AT-SPI would. Null stops it.
class QAccessibleEvent;
bool ScreenReaderListens();
void ListenAsScreenReader(void (*hear)(QAccessibleEvent* event));

// While a reader listens, the editor keeps its index of the characters per
// line from the moment the box has a new, empty document: the index then
// grows with the text, and the first question after a command is as quick
// as every other, where building it for a whole sheet takes half a second.
void KeepScreenReaderIndex(TMemo& box);

// Tells a listening screen reader where the caret and the selection went, if
// they moved since it was last told.
void TellScreenReaderOfSelection(TMemo& box);

// The changes of the box's text a screen reader hears of, as the editor
// announces them before it makes them: the SCN_MODIFIED notifications the box
// asks for while a reader listens.
int ChangesToldToScreenReaders();
void TellScreenReaderOfChange(TMemo& box, int modificationType, long position, long length);

// What a screen reader sees of a box: its text, caret and selection, with the
// places in the text counted in UTF-16 code units as Qt counts them.
//
// The editor comes with a view of its own for screen readers, but that view
// counts the characters from the start of the text up to the caret after
// every key, caret move and scroll, whether a screen reader listens or not:
// with a whole sheet in a box each of them would take a second. This one
// finds a place from its line, through an index the editor keeps per line.
#pragma once

class TMemo;

// Makes the boxes' screen reader view this one; once is enough, before any
// box is shown.
void UseMemoAccessible();

// Tells a listening screen reader where the caret and the selection went.
void TellScreenReaderOfSelection(TMemo& box);

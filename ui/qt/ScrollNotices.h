// A box's scroll bars tell a screen reader of their new place after the box
// has told it where the caret and the selection went, as GTK's boxes do.
//
// A key that moves the caret far also scrolls the box, and the editor moves
// its scroll bars while the key acts, before the box tells of its caret. Orca
// reads a caret move or a selection in the light of the last key it heard
// when it comes to the event, and it hears keys between events: behind the
// scroll bars' events, Shift+Ctrl+End's selection met Ctrl's release, and
// Orca read the whole selection out instead of saying "document selected
// from cursor position".
#pragma once

// Holds back the scroll bars' changes of value until the event loop's next
// turn, after the box has told of its caret. For the program's life.
void TellScrollsAfterTheCaret();

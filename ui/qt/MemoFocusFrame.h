// A box with the focus shows it as a text box of the window's style does: the
// style's frame of a focused line edit (PE_FrameLineEdit with State_HasFocus),
// here drawn just around the box, since the editor draws its own text area
// right up to its border. Without it only the blinking caret would show where
// the keys go, while a button shows its focus frame.
#pragma once

class TMemo;

// Gives the box its focus frame; once, when the box is made.
void ShowFocusFrame(TMemo& box);

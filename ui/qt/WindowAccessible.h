// What a screen reader sees of the main window itself: a frame, as every
// top-level window is, named by its title. Qt would show a plain widget that
// holds controls as a filler.
#pragma once

// Makes the main window's screen reader view this one; once is enough, before
// the window is shown.
void UseWindowAccessible();

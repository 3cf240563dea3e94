// Words for a screen reader alone: a command's outcome, said without moving
// the focus and without anything shown on the screen.
//
// Orca speaks an object of the notification role as it starts showing. The
// window keeps one such object, which has no widget and so no place on the
// screen, and tells the reader it shows each time it has new words.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// Tells a listening screen reader the words, as a notification of the window.
// They are made only when a reader listens.
void TellReader(QWidget& window, const std::function<QString()>& words);

// Text another program offers on the X clipboard or as the primary selection,
// read as the UTF-8 bytes it sends under UTF8_STRING. Qt would read the same
// bytes into UTF-16 and the box would turn them back into UTF-8, two passes
// and twice the text's size in memory for nothing; and it would take the
// pieces of a large text one turn of its event queue at a time.
#pragma once

#include <QByteArray>
#include <QClipboard>
#include <optional>

namespace quelvaro::window {

// The text the selection's owner sends, as UTF-8 bytes, if the window runs on
// X11 and another program owns the selection and sends it in one of the
// forms UTF8_STRING, text/plain;charset=utf-8 or STRING (Latin-1), tried in
// that order among those it lists: an owner may list a form and then refuse
// it. No bytes if the owner stops answering for five seconds, as Qt gives up
// after as long; otherwise nothing, and the text is read as Qt reads it.
std::optional<QByteArray> ReadX11Text(QClipboard::Mode mode);

}  // namespace quelvaro::window

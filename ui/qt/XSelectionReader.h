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

// The bytes of the UTF8_STRING text the selection's owner sends, if the
// window runs on X11, another program owns the selection and offers that
// form; no bytes if the owner stops answering for five seconds, as Qt gives
// up after as long; otherwise nothing, and the text is read as Qt reads it.
std::optional<QByteArray> ReadX11Utf8String(QClipboard::Mode mode);

}  // namespace quelvaro::window

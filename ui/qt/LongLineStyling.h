// Keeps typing in a long line of a box quick: the long lines the editor is
// about to lay out are cut into short runs of styles that look alike (see
// LookAlikeRuns.h), restyled only where an edit left a long stretch without
// runs. The text and how it looks stay as they are.
#pragma once

#include <cstddef>
#include <string_view>

class QsciScintillaBase;

namespace quelvaro::window {

// Whether a box holding a line of that many bytes needs a document that
// keeps a style for every byte, which doubles its memory.
bool NeedsStyles(std::size_t lineBytes);

// Whether UTF-8 text holds a line that needs them; a look at a few bytes in
// every 32 KiB of ordinary rows.
bool HoldsLineNeedingStyles(std::string_view utf8);

// The box styles the long lines of a document that keeps styles from now on.
void StyleLongLines(QsciScintillaBase& box);

}  // namespace quelvaro::window

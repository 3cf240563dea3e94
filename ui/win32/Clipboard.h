// The clipboard's plain text, read and written for the program's commands.
#pragma once

#include <windows.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The clipboard could not be opened or read: another program holds it, or
// memory ran out. A failure, never an empty text.
class TClipboardError : public std::runtime_error {
 public:
  TClipboardError() : std::runtime_error("the clipboard cannot be used") {}
};

// The clipboard's plain text, up to its first NUL; nothing when the clipboard
// holds no text (only a picture, or files). Throws TClipboardError.
std::optional<std::u16string> ReadClipboardText(HWND owner);

// Puts `text` on the clipboard as plain text, in place of all it held; an
// empty text too, so that nothing stale stays there. Throws TClipboardError.
void WriteClipboardText(HWND owner, std::u16string_view text);

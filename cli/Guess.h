// Guesses at what an input that is not the text it should be really is, for
// the hints of the messages that refuse it.
#pragma once

#include <string>
#include <string_view>

namespace quelvaro::cli {

// "UTF-32", "UTF-16LE" or "UTF-16BE" when a text starting with `start` most
// likely is that (a byte order mark, or NULs in the places its characters
// leave them); otherwise empty.
std::string_view WideEncoding(std::string_view start);

// The encoding a text that is no UTF-8 most likely is, from the bytes where
// it stops being UTF-8: "gbk" when they pair up as a double-byte character,
// otherwise "cp1252", whose every byte is a character.
std::string_view LikelyEncoding(std::string_view stray);

}  // namespace quelvaro::cli

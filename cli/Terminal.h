// What the program says: messages on standard error, help and version on
// standard output. Text is UTF-8; each platform shows it the way its
// terminal reads it.
#pragma once

#include <string>
#include <string_view>

namespace quelvaro::cli {

// Writes a line to standard error, "quelvaro-cli: " before it and a break
// after it.
void SayError(std::string_view line);

// Writes text (help, version) to standard output; false when that failed.
bool SayOut(std::string_view text);

// The help's examples, quoted for the shell the system's users type into.
std::string_view HelpExamples();

// A command that converts a text in `encoding` (iconv's name for it) to
// UTF-8 on this system, for a message to suggest; empty where the system
// has none at hand.
std::string ToUtf8Command(std::string_view encoding);

}  // namespace quelvaro::cli

/*
 * Puts file names into a form that keeps a message on one line, and builds the text of RunError
 * from them.
 */
#include "Messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quelvaro::cli {

namespace {

// Bytes from 0x80 on are no controls, so names in UTF-8 stay unquoted.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

std::string QuotedName(std::string_view name) {
  if (name.empty()) return "''";
  if (std::ranges::none_of(name, [](char c) { return IsControl(static_cast<unsigned char>(c)); }))
    return std::string(name);
  // Backslashes and quotes are escaped only in this form; a name such as it's, without a control
  // character, has already been returned unchanged.
  std::string quoted = "$'";
  for (const char c : name) {
    switch (c) {
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\'':
        quoted += "\\'";
        break;
      default:
        if (IsControl(static_cast<unsigned char>(c))) {
          // Room for a backslash, x, two hex digits and the closing NUL: byte 1B becomes \x1B.
          char escape[5];
          std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(c));
          quoted += escape;
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "'";
}

std::string DisplayName(const std::string& path) {
  return path == "-" ? "standard input" : QuotedName(path);
}

RunError::RunError(std::string_view file, std::string_view cause)
    : std::runtime_error(QuotedName(file) + ": " + std::string(cause)) {}

RunError::RunError(std::string_view file, int error) : RunError(file, std::strerror(error)) {}

}  // namespace quelvaro::cli

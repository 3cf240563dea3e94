// How the program names files in its messages, and the failure that carries
// such a message.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quelvaro::cli {

// A file name as a message shows it: unchanged when it is plain; quoted as
// the shell would take it back when it is empty ('') or holds a break or
// another control character ($'two\nlines'), so that a message stays one
// line and names exactly one file.
std::string QuotedName(std::string_view name);

// How messages name an input: "-" is standard input.
std::string DisplayName(const std::string& path);

// A failure at run time; what() reads "FILE: cause", the file quoted as
// QuotedName does.
class RunError : public std::runtime_error {
 public:
  RunError(std::string_view file, std::string_view cause);
  // The cause is the system's message for the error number.
  RunError(std::string_view file, int error);
};

}  // namespace quelvaro::cli

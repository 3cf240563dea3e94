// Text for a Windows console, which shows characters written as UTF-16 in any
// code page, where bytes written to it would be read in the console's own.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace quelvaro::cli {

// Whether `handle` is a console.
bool IsConsole(HANDLE handle);

// Writes UTF-16 text to a console; false when that failed.
bool WriteConsoleText(HANDLE console, std::wstring_view text);

// Writes bytes in one code page to a console as the characters they are. A
// character cut in two by the end of one write is kept until the next.
class ConsoleWriter {
 public:
  ConsoleWriter(HANDLE console, unsigned codePage) : console_(console), codePage_(codePage) {}

  // False when the console could not be written.
  bool Write(std::string_view bytes);
  // Writes what is left of a cut character, as the text ends there.
  bool Finish();

 private:
  bool Put(std::string_view bytes);

  HANDLE console_;
  unsigned codePage_;
  std::string cut_;  // the start of a character the next write completes
};

// How many bytes at the end of `bytes` start a character of the code page
// that is not whole yet.
std::size_t CutCharacterSize(std::string_view bytes, unsigned codePage);

}  // namespace quelvaro::cli

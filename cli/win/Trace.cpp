/*
 * Sends diagnostic lines to the debugger, which needs none of the standard handles. A failed write
 * to standard error is kept as an error code, the latest replacing any before it, and the line
 * that ends a run adds it after the state of the three handles.
 */
#include "Trace.h"

#include <string>

#include "Unicode.h"

namespace quelvaro::cli {

namespace {

DWORD gErrorOutputFailure = ERROR_SUCCESS;

std::string KindOf(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr) return "none";
  if (handle == INVALID_HANDLE_VALUE)
    return "invalid (error " + std::to_string(GetLastError()) + ")";
  DWORD mode = 0;
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
      return "file";
    case FILE_TYPE_PIPE:
      return "pipe";
    case FILE_TYPE_CHAR:
      // NUL is a character device too, but only a console has a mode to read.
      return GetConsoleMode(handle, &mode) ? "console" : "character device";
    default:
      // GetFileType returns the same value for an unknown type and for a failure; only the last
      // error tells them apart.
      const DWORD error = GetLastError();
      return error == NO_ERROR ? "unknown" : "unknown (error " + std::to_string(error) + ")";
  }
}

}  // namespace

void NoteErrorOutputFailed(DWORD error) { gErrorOutputFailure = error; }

void Trace(std::string_view text) {
  OutputDebugStringW(Wide("quelvaro-cli: " + std::string(text) + "\n").c_str());
}

void TraceEnd(int status, std::string_view why) {
  std::string text = "exit status " + std::to_string(status) + ", " + std::string(why) +
                     "; standard input " + KindOf(STD_INPUT_HANDLE) + ", output " +
                     KindOf(STD_OUTPUT_HANDLE) + ", error " + KindOf(STD_ERROR_HANDLE);
  if (gErrorOutputFailure != ERROR_SUCCESS)
    text += "; writing to standard error failed with error " + std::to_string(gErrorOutputFailure);
  Trace(text);
}

}  // namespace quelvaro::cli

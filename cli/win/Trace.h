// A trace for whoever looks into a run that ended badly: a debugger,
// DebugView, or Wine with WINEDEBUG=+debugstr. It reaches them however the
// program's standard handles were set up, even when none of them can be
// written.
#pragma once

#include <windows.h>

#include <string_view>

namespace quelvaro::cli {

// Remembers that writing to standard error failed with `error`.
void NoteErrorOutputFailed(DWORD error);

// Hands `text` to the debugger.
void Trace(std::string_view text);

// Traces the end of a failed run: its exit status, why it ends, and what
// the program saw of its standard handles.
void TraceEnd(int status, std::string_view why);

}  // namespace quelvaro::cli

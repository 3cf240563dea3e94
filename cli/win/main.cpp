// quelvaro-cli: puts a heading row before every row of files or a pipeline.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Options.h"
#include "Program.h"
#include "Trace.h"
#include "Unicode.h"

// Arguments arrive as UTF-16, so that any file name and any heading can be
// given; the program itself works in UTF-8.
int wmain(int argc, wchar_t** argv) {
  // Bytes in and out as they are: no CR LF rewriting, no end at Ctrl+Z.
  for (int fd : {0, 1, 2}) _setmode(fd, _O_BINARY);

  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) arguments.push_back(quelvaro::cli::Narrow(argv[i]));
  // /? asks for the help, as with any Windows command; no file is named
  // "?", which Windows does not allow in a name. After "--" it is an input.
  const auto end = std::ranges::find(arguments, "--");
  std::ranges::replace(arguments.begin(), end, std::string("/?"), std::string("--help"));
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  const int status = quelvaro::cli::RunProgram(argc, pointers.data());
  if (status != quelvaro::cli::kExitOk) quelvaro::cli::TraceEnd(status, "the run failed");
  return status;
}

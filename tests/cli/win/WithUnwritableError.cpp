// Runs a command whose standard error is a handle that cannot be written (a
// file opened for reading only), as when a parent hands a program a broken
// standard error; standard input and output are this program's own.
// Prints nothing of its own but a failure to start; exits with the
// command's exit status.
// Usage: with_unwritable_error PROGRAM ARGUMENTS...
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The argument quoted as the C runtime splits a command line.
std::wstring Quoted(const wchar_t* argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t* c = argument; *c != L'\0'; ++c) {
    if (*c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(*c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += *c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L'"';
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fputs("usage: with_unwritable_error PROGRAM ARGUMENTS...\n", stderr);
    return 2;
  }
  std::wstring commandLine;
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? L" " : L"") + Quoted(argv[i]);

  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const HANDLE readOnly =
      CreateFileW(self, GENERIC_READ, FILE_SHARE_READ, &inherited, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = readOnly;
  PROCESS_INFORMATION process{};
  if (readOnly == INVALID_HANDLE_VALUE ||
      !CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "with_unwritable_error: cannot start the program (error %lu)\n",
                 GetLastError());
    return 2;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}

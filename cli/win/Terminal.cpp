#include "Terminal.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "Console.h"
#include "Trace.h"
#include "Unicode.h"

namespace quelvaro::cli {

namespace {

// A console shows UTF-16 written with WriteConsoleW in any code page; a pipe
// or a file gets the UTF-8 bytes, as on Linux.
bool WriteText(DWORD which, std::string_view text) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  if (IsConsole(handle)) return WriteConsoleText(handle, Wide(text));
  while (!text.empty()) {
    DWORD put = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1 << 20));
    if (!WriteFile(handle, text.data(), size, &put, nullptr)) return false;
    text.remove_prefix(put);
  }
  return true;
}

}  // namespace

// Every message is traced as well: one that standard error cannot take
// still reaches a debugger.
void SayError(std::string_view line) {
  if (!WriteText(STD_ERROR_HANDLE, "quelvaro-cli: " + std::string(line) + "\n"))
    NoteErrorOutputFailed(GetLastError());
  Trace(line);
}

bool SayOut(std::string_view text) { return WriteText(STD_OUTPUT_HANDLE, text); }

// Command Prompt takes only double quotes, needed around a value with blanks
// or one of & | < > ^, has no way to write a TAB, and no lpr.
std::string_view HelpExamples() {
  return R"(Examples, as Command Prompt takes them:
  -H, --heading        quelvaro-cli -H "Name,Pay" pay.csv
  -f, --heading-file   quelvaro-cli -f heading.txt pay.tsv > slips.txt
  -n, --header-lines   quelvaro-cli -n 1 pay.tsv march.tsv
      --csv            quelvaro-cli --csv -n 1 pay.csv march.csv
      --tsv            quelvaro-cli --tsv -n 1 pay.txt
      --delimiter      quelvaro-cli --delimiter ";" -n 1 pay.csv
      --every          quelvaro-cli --csv -n 1 --every 5 pay.csv
      --gap            quelvaro-cli --csv -n 1 --gap pay.csv
      --lf             export-rows | quelvaro-cli -H "Name,Pay" --lf > slips.txt
      --encoding       quelvaro-cli -H "姓名,工资" --encoding gbk 工资表.csv
  -o, --output         quelvaro-cli --csv -n 1 -o pay.csv pay.csv
  /?                   quelvaro-cli /?

A TAB cannot be typed into -H at the Command Prompt. For a tab-separated
heading, put it in a file (-f heading.txt) or take it from the input's own
first line (-n 1).)";
}

// Windows comes with no such command: the messages name the program's own
// options, or what to save the text as instead.
std::string ToUtf8Command(std::string_view /*encoding*/) { return {}; }

}  // namespace quelvaro::cli

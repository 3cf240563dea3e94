/*
 * Writes messages, help and version through C stdio, and supplies the texts that suit a POSIX
 * shell.
 */
#include "Terminal.h"

#include <cstdio>
#include <string>

namespace quelvaro::cli {

void SayError(std::string_view line) {
  // Joined first, so that prefix, line and break go out in one call.
  const std::string text = "quelvaro-cli: " + std::string(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

bool SayOut(std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // The flush comes first in the condition so that it runs even after a short write; a failure of
  // buffered output may show only here.
  return std::fflush(stdout) == 0 && written;
}

std::string_view HelpExamples() {
  // In a raw string the \t stays as two characters, for the shell's $'...' to turn into a tab.
  return R"(Examples:
  -H, --heading        quelvaro-cli -H $'Name\tPay' pay.tsv
  -f, --heading-file   quelvaro-cli -f heading.txt pay.tsv > slips.txt
  -n, --header-lines   quelvaro-cli -n 1 pay.tsv march.tsv
      --csv            quelvaro-cli --csv -n 1 pay.csv march.csv
      --tsv            quelvaro-cli --tsv -n 1 pay.txt
      --delimiter      quelvaro-cli --delimiter ';' -n 1 pay.csv
      --every          quelvaro-cli --csv -n 1 --every 5 pay.csv
      --gap            quelvaro-cli --csv -n 1 --gap pay.csv
      --lf             export-rows | quelvaro-cli -H 'Name,Pay' --lf | lpr
      --encoding       quelvaro-cli -H '姓名,工资' --encoding gbk 工资表.csv
  -o, --output         quelvaro-cli --csv -n 1 -o pay.csv pay.csv)";
}

// iconv comes with the C library.
std::string ToUtf8Command(std::string_view encoding) {
  return "iconv -f " + std::string(encoding) + " -t UTF-8";
}

}  // namespace quelvaro::cli

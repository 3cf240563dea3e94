#include "Terminal.h"

#include <cstdio>
#include <string>

namespace quelvaro::cli {

void SayError(std::string_view line) {
  const std::string text = "quelvaro-cli: " + std::string(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

bool SayOut(std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return std::fflush(stdout) == 0 && written;
}

}  // namespace quelvaro::cli

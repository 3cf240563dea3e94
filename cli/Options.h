// What the command line asks for, read with CLI11.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quelvaro::cli {

struct Options {
  // Exactly one of the three heading sources is set.
  std::optional<std::string> heading;      // -H: used as given
  std::optional<std::string> headingFile;  // -f: the file's text, trimmed
  std::size_t headerLines = 0;             // -n: each input's own first lines
  std::size_t every = 1;
  bool gap = false;
  bool lfBreaks = false;
  std::string encoding = "utf-8";  // the inputs' encoding, one FindEncoding knows
  // Whether --encoding named it; otherwise an input that starts with a UTF-16
  // byte order mark makes the inputs UTF-16.
  bool encodingNamed = false;
  // --csv, --tsv, --delimiter: rows are spreadsheet records whose quoted
  // fields may hold breaks, with this between fields; unset: rows are lines.
  std::optional<char> recordDelimiter;
  std::optional<std::string> output;  // -o; standard output when unset
  std::vector<std::string> inputs;    // "-" is standard input; none means "-"
};

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // something went wrong while running
constexpr int kExitUsage = 2;    // the command line itself is wrong

// Reads the command line into `options`. Returns an exit status when the
// program has nothing more to do: after --help or --version (0), or after a
// usage error, which has then been reported on standard error (2).
std::optional<int> ParseOptions(int argc, char** argv, Options& options);

}  // namespace quelvaro::cli

#include "Options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

#include "Encoding.h"
#include "Terminal.h"

namespace quelvaro::cli {

namespace {

constexpr const char* kName = "quelvaro-cli";

// A count on the command line: digits only, at least 1.
const CLI::Validator kCount(
    [](std::string& text) -> std::string {
      std::uint64_t value = 0;
      const char* const end = text.data() + text.size();
      const auto [stop, error] = std::from_chars(text.data(), end, value);
      if (error == std::errc::result_out_of_range ||
          (error == std::errc() && stop == end && value > SIZE_MAX))
        return "'" + text + "' is too large a count";
      if (error != std::errc() || stop != end || value == 0)
        return "expected a whole number of at least 1, not '" + text + "'";
      return {};
    },
    "N>=1");

// An encoding's name, made the one the program gives it.
const CLI::Validator kEncodingName(
    [](std::string& text) -> std::string {
      const Encoding* encoding = FindEncoding(text);
      if (!encoding) return "unknown encoding '" + text + "'; known: " + EncodingNames();
      text = encoding->name;
      return {};
    },
    "NAME");

// `text` in lines of at most `width` columns, broken after commas, each
// line starting with `indent`.
std::string Wrapped(const std::string& text, const std::string& indent, std::size_t width) {
  std::string result = indent;
  std::size_t lineStart = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find(", ", at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string word = text.substr(at, end - at);
    if (result.size() > lineStart + indent.size() &&
        result.size() - lineStart + word.size() + 1 > width) {
      lineStart = result.size() + 1;
      result += "\n" + indent;
    } else if (at > 0) {
      result += ' ';
    }
    result += word;
    at = end == text.size() ? end : end + 1;
  }
  return result;
}

// The heading given with -H, written in the inputs' encoding.
void EncodeHeading(Options& options) {
  if (!options.heading || options.encoding == kUtf8) return;
  const std::optional<std::string> encoded =
      FromUtf8(*options.heading, *FindEncoding(options.encoding));
  if (!encoded)
    throw CLI::ValidationError("--heading: the heading holds a character " + options.encoding +
                               " cannot write");
  options.heading = *encoded;
}

constexpr const char* kExamples =
    R"(Each row of the input gets the heading on the line above it; every break
written is CR LF unless --lf is given. Files are read in turn, each with its
own rows; "-" or no FILE reads standard input. A UTF-8 byte order mark at the
start of an input is kept once, at the start of that input's output.

Encodings: rows, and headings from files, pass as the bytes they are. A
heading given with -H arrives as UTF-8 and is written in the inputs' encoding,
named by --encoding (default utf-8):
ENCODINGS
With utf-8, an input that is not UTF-8 is refused when the -H heading holds
anything but ASCII, rather than mixing two encodings in one output.

Examples:
  -H, --heading        quelvaro-cli -H $'Name\tPay' pay.tsv
  -f, --heading-file   quelvaro-cli -f heading.txt pay.tsv > slips.txt
  -n, --header-lines   quelvaro-cli -n 1 pay.csv march.csv
      --every          quelvaro-cli -n 1 --every 5 pay.csv
      --gap            quelvaro-cli -n 1 --gap pay.csv
      --lf             export-rows | quelvaro-cli -H 'Name,Pay' --lf | lpr
      --encoding       quelvaro-cli -H '姓名,工资' --encoding gbk 工资表.csv
  -o, --output         quelvaro-cli -n 1 -o pay.csv pay.csv

Exit status: 0 on success, 1 when an input or the output fails (a missing or
unreadable file, a NUL byte in an input, a full disk), 2 for a wrong command
line. With -o the output file changes only when everything succeeded.)";

}  // namespace

std::optional<int> ParseOptions(int argc, char** argv, Options& options) {
  CLI::App app("Puts a heading row before every row of a text.", kName);
  app.set_version_flag("--version", std::string(kName) + " " + QUELVARO_VERSION,
                       "Print the version and exit");
  std::string footer = kExamples;
  footer.replace(footer.find("ENCODINGS"), 9, Wrapped(EncodingNames(), "  ", 78));
  app.footer(footer);
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.get_formatter()->column_width(26);

  app.add_option("-H,--heading", options.heading, "The heading, used exactly as given")
      ->option_text("TEXT");
  app.add_option("-f,--heading-file", options.headingFile,
                 "The heading is FILE's text, trimmed of blanks")
      ->option_text("FILE");
  CLI::Option* headerLines = app.add_option("-n,--header-lines", options.headerLines,
                                            "Each input's first N lines are its heading")
                                 ->option_text("N")
                                 ->check(kCount);
  app.add_option("--every", options.every, "A heading before each group of N rows (default 1)")
      ->option_text("N")
      ->check(kCount);
  app.add_flag("--gap", options.gap, "An empty line between groups, to cut slips apart");
  app.add_flag("--lf", options.lfBreaks, "LF instead of CR LF for every break written");
  app.add_option("--encoding", options.encoding,
                 "The inputs' encoding, which -H TEXT is written in (default utf-8)")
      ->option_text("NAME")
      ->transform(kEncodingName);
  app.add_option("-o,--output", options.output, "Write to FILE, replaced only on success")
      ->option_text("FILE");
  app.add_option("FILE", options.inputs, "Inputs, in turn (default and \"-\": standard input)")
      ->option_text(" ");

  try {
    app.parse(argc, argv);
    const int sources = (options.heading ? 1 : 0) + (options.headingFile ? 1 : 0) +
                        (headerLines->count() > 0 ? 1 : 0);
    if (sources != 1)
      throw CLI::ValidationError(sources == 0 ? "no heading: give one of -H TEXT, -f FILE or -n N"
                                              : "give only one heading: -H TEXT, -f FILE or -n N");
    EncodeHeading(options);
    if (options.inputs.empty()) options.inputs.push_back("-");
    if (options.headingFile == "-" && std::ranges::count(options.inputs, "-") > 0)
      throw CLI::ValidationError("standard input cannot be both the heading file and an input");
  } catch (const CLI::CallForHelp&) {
    return SayOut(app.help()) ? kExitOk : kExitFailure;
  } catch (const CLI::CallForVersion& e) {
    return SayOut(std::string(e.what()) + "\n") ? kExitOk : kExitFailure;
  } catch (const CLI::ParseError& e) {
    SayError(std::string(e.what()) + " (see " + kName + " --help)");
    return kExitUsage;
  }
  return std::nullopt;
}

}  // namespace quelvaro::cli

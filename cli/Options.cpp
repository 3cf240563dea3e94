/*
 * Turns the command line into Options, or into an exit status when the program is to stop at once.
 * ArgumentsToParse first reshapes the arguments, CLI11 then fills the fields and runs the
 * validators on single values, and ParseOptions checks afterwards what depends on several options
 * together. Wrong usage is thrown as a CLI11 error wherever it is found, and ParseOptions turns it
 * into a message and a status in one place.
 */
#include "Options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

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
      // from_chars takes no blank and no sign here, and stops at the first character that is no
      // digit, so 12x leaves `stop` short of `end`.
      const auto [stop, error] = std::from_chars(text.data(), end, value);
      // This test comes first because an overflow leaves `value` at 0, which the next test would
      // report as no number. The comparison with SIZE_MAX matters where size_t is narrower than 64
      // bits.
      if (error == std::errc::result_out_of_range ||
          (error == std::errc() && stop == end && value > SIZE_MAX))
        return "'" + text + "' is too large a count";
      if (error != std::errc() || stop != end || value == 0)
        return "expected a whole number of at least 1, not '" + text + "'";
      return {};
    },
    "");

// A field delimiter: one ASCII character that is no quote, break or NUL.
const CLI::Validator kDelimiter(
    [](std::string& text) -> std::string {
      // Both bounds are needed, as char may be signed or not: a byte from 0x80 on is either
      // negative or above 0x7F. A tab passes.
      if (text.size() == 1 && text[0] > 0 && text[0] < 0x7F && text[0] != '"' && text[0] != '\r' &&
          text[0] != '\n')
        return {};
      return "expected one ASCII character other than a quote or a line break, not '" + text + "'";
    },
    "C");

// An encoding's name, made the one the program gives it.
const CLI::Validator kEncodingName(
    [](std::string& text) -> std::string {
      const Encoding* encoding = FindEncoding(text);
      if (!encoding) return "unknown encoding '" + text + "'; known: " + EncodingNames();
      // The rewritten name is what lands in Options, because the option uses transform.
      // EncodeHeading relies on it when it compares with kUtf8 and looks the name up again.
      text = encoding->name;
      return {};
    },
    "NAME");

// `text` in lines of at most `width` columns, broken after commas, each
// line starting with `indent`.
std::string Wrapped(const std::string& text, const std::string& indent, std::size_t width) {
  std::string result = indent;
  // Where the current line begins in `result`; the line's width is measured from here, indent
  // included.
  std::size_t lineStart = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find(", ", at);
    // The comma stays with the word before it, and the blank after it is skipped when `at` moves
    // on.
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string word = text.substr(at, end - at);
    // A word wider than the line still goes after a bare indent, so no line is left empty. With
    // width 78 and 70 columns used, a word of 7 fits with its blank, and one of 8 starts a new
    // line.
    if (result.size() > lineStart + indent.size() &&
        result.size() - lineStart + word.size() + 1 > width) {
      // One past the end, because the newline about to be added belongs to the old line.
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

// The first character of `utf8` that `encoding` cannot write.
std::string FirstUnwritable(std::string_view utf8, const Encoding& encoding) {
  // Steps over one character at a time: a first byte and the continuation bytes (10xxxxxx) after
  // it. The text must be valid UTF-8, which the caller has checked.
  for (std::size_t at = 0; at < utf8.size();) {
    std::size_t size = 1;
    while (at + size < utf8.size() && (static_cast<unsigned char>(utf8[at + size]) & 0xC0) == 0x80)
      ++size;
    const std::string_view character = utf8.substr(at, size);
    if (!FromUtf8(character, encoding)) return std::string(character);
    at += size;
  }
  // Reached only when each character can be written by itself.
  return "a character";
}

// The heading given with -H, written in the inputs' encoding. UTF-16 is
// written from UTF-8 as the rows are, so the heading must be UTF-8 then.
void EncodeHeading(Options& options) {
  // Runs after parsing, as --encoding may come after -H on the command line. Under utf-8 the
  // heading stays the bytes given.
  if (!options.heading || options.encoding == kUtf8) return;
  const Encoding& encoding = *FindEncoding(options.encoding);
  std::uint64_t bad = 0;
  // Holds `bad` by reference, so the message shows the offset that IsUtf8 has set by the time of
  // the throw.
  const auto notUtf8 = [&bad] {
    return CLI::ValidationError("--heading: the heading is not UTF-8 at offset " +
                                std::to_string(bad));
  };
  if (IsUtf16(encoding)) {
    if (!IsUtf8(*options.heading, bad)) throw notUtf8();
    return;
  }
  if (const std::optional<std::string> encoded = FromUtf8(*options.heading, encoding)) {
    options.heading = *encoded;
    return;
  }
  // FromUtf8 does not say why it failed. Broken UTF-8 is ruled out first, since only valid text
  // can be searched for the character to name.
  if (!IsUtf8(*options.heading, bad)) throw notUtf8();
  throw CLI::ValidationError("--heading: the heading holds " +
                             FirstUnwritable(*options.heading, encoding) + ", which " +
                             options.encoding + " cannot write");
}

// ParseOptions replaces the first ENCODINGS and then the first EXAMPLES, in capitals, with
// generated text. Each word must stay in the text and not appear in capitals before its place;
// without it, replace would throw on a position past the end.
constexpr const char* kExamples =
    R"(Each row of the input gets the heading on the line above it; every break
written is CR LF unless --lf is given. The heading's own breaks stay as given
(-n joins its lines with CR LF); under --lf each of them, CR LF, CR or LF
alike, becomes LF. Files are read in turn, each with its own rows; "-" or no
FILE reads standard input. A UTF-8 byte order mark at the start of an input is
kept once, at the start of the output; later inputs' marks are left out. With
--gap every group is set apart alike, the first of a later input too.

With --csv, --tsv or --delimiter a row is a spreadsheet record: a field that
begins with a double quote runs to its closing quote ("" is a quote inside it)
and may hold line breaks, which stay in the row as they are. A quote anywhere
else is an ordinary character. A quoted field still open at the end of an
input is an error that names the line where its record began.

Encodings: rows pass as the bytes they are, read in the inputs' encoding,
named by --encoding (default utf-8):
ENCODINGS
A heading given with -H arrives as UTF-8 and is written in that encoding. A
heading file is read in it too, unless it starts with a byte order mark, of
UTF-8 or UTF-16: then it is read as the mark says and written in the inputs'
encoding as -H is; one without a mark that reads as UTF-8 under another
encoding is refused. When the heading
holds anything but ASCII, an input that is not valid in the encoding named is
refused, rather than mixing two encodings in one output; so is one whose start
reads as UTF-8 under gbk, big5, shift_jis or euc-kr (UTF-8 can pass as them by
its bytes), before any of its rows is written. In those four, records and
breaks are found between characters only.

UTF-16, as Excel saves "Unicode Text" and Notepad "Unicode", is read by the
byte order mark it starts with; --encoding utf-16le or utf-16be names it when
it has none, and utf-16 takes the order from each input's mark. Its rows
follow the same rules, and the output, the heading too, is written in it, in
the inputs' byte order, with the mark once at the start where the first input
has one. All inputs are in one encoding: one in another than the inputs
before it is refused before any of its rows.

EXAMPLES

-o FILE writes a new file beside FILE and renames it over FILE, so a hard link
to FILE under another name keeps the old text. -o - is standard output.

Exit status: 0 on success, 1 when an input or the output fails (a missing or
unreadable file, a NUL byte in an input, an unclosed quoted field, a full
disk), 2 for a wrong command line. When an input fails, standard output keeps
what was whole before the fault: every earlier input, and the whole rows of the
failing one; it ends at a row's end (a row longer than 1 MiB goes out as it is
read, and stays cut). With -o the output file changes only when everything
succeeded.)";

// The arguments as CLI11 reads them (last first), with every "--name=" of an
// option that takes a value made "--name" and an empty value. CLI11 would
// otherwise take the argument after it as the value (--output= f1 would
// write over f1).
// `repeated` is set to the name of the first option with a value given twice.
std::vector<std::string> ArgumentsToParse(const CLI::App& app, int argc, char** argv,
                                          std::string& repeated) {
  std::vector<std::string> arguments;
  // Holds the options themselves rather than their names, so -f and --heading-file count as one
  // option given twice.
  std::set<const CLI::Option*> given;  // the options with a value seen so far
  bool valueNext = false;              // the argument before is an option waiting for its value
  bool positionalOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // A value waited for is passed on whatever it looks like, and so is everything after "--". A
    // lone "-" is a file name.
    if (valueNext || positionalOnly || !argument.starts_with('-') || argument == "-") {
      arguments.emplace_back(argument);
      valueNext = false;
      continue;
    }
    if (argument == "--") {
      arguments.emplace_back(argument);
      positionalOnly = true;
      continue;
    }
    const std::size_t equals = argument.find('=');
    const bool isLong = argument.starts_with("--");
    // "-Hvalue" and "--name=value" carry their value; "-H" and "--name" wait for it.
    std::string name(isLong ? argument.substr(0, equals) : argument.substr(0, 2));
    // An unknown option gives null and is passed on unchanged, which leaves the complaint to
    // CLI11.
    const CLI::Option* option = app.get_option_no_throw(name);
    // Flags take no value, so giving --csv twice is not noted as a repeat.
    const bool takesValue = option != nullptr && option->get_items_expected_max() > 0;
    if (takesValue && !given.insert(option).second && repeated.empty())
      repeated = option->get_name();
    // With --output= f1 the list becomes --output, an empty value and f1. CheckFileName then
    // refuses the empty name, while --heading= is simply an empty heading.
    if (takesValue && isLong && equals == argument.size() - 1) {
      arguments.push_back(std::move(name));
      arguments.emplace_back();
      continue;
    }
    arguments.emplace_back(argument);
    // "-H" is 2 characters long and waits for its value; "-Hvalue" is longer and has it already. A
    // long name waits when it has no equals sign.
    valueNext = takesValue && (isLong ? equals == std::string_view::npos : argument.size() == 2);
  }
  // CLI11 takes the arguments of a vector from its back.
  std::ranges::reverse(arguments);
  return arguments;
}

// Prints what --help or --version asked for; a failed write is a failure.
int PrintAndExit(const std::string& text) {
  // Cleared so that a value left by an earlier call is not reported as the cause of this write's
  // failure.
  errno = 0;
  if (SayOut(text)) return kExitOk;
  SayError(std::string("standard output: ") + (errno != 0 ? std::strerror(errno) : "write failed"));
  return kExitFailure;
}

void CheckFileName(const std::optional<std::string>& name, const char* option) {
  // An option that was not given passes; only one given with an empty value is refused.
  if (name && name->empty()) throw CLI::ValidationError(option, "the FILE name is empty");
}

}  // namespace

// Nothing returned means go on with `options`; a number is the status to exit with, and `options`
// may then be only partly filled.
std::optional<int> ParseOptions(int argc, char** argv, Options& options) {
  CLI::App app("Puts a heading row before every row of a text.", kName);
  app.set_version_flag("--version", std::string(kName) + " " + QUELVARO_VERSION,
                       "Print the version and exit");
  std::string footer = kExamples;
  // 9 and 8 are the lengths of the two words replaced.
  footer.replace(footer.find("ENCODINGS"), 9, Wrapped(EncodingNames(), "  ", 78));
  footer.replace(footer.find("EXAMPLES"), 8, HelpExamples());
  app.footer(footer);
  app.set_help_flag("-h,--help", "Print this help and exit");
  // Options are GNU style everywhere: on Windows too, an argument that starts
  // with a slash is a path.
  app.allow_windows_style_options(false);
  app.get_formatter()->column_width(26);

  app.add_option("-H,--heading", options.heading, "The heading, used exactly as given")
      ->option_text("TEXT")
      ->type_name("TEXT");
  app.add_option("-f,--heading-file", options.headingFile,
                 "The heading is FILE's text, trimmed of blanks")
      ->option_text("FILE")
      ->type_name("FILE");
  // Kept because count() tells whether -n was given at all, which the check for a single heading
  // source needs.
  CLI::Option* headerLines = app.add_option("-n,--header-lines", options.headerLines,
                                            "Each input's first N lines (records) are its heading")
                                 ->option_text("N")
                                 ->type_name("N")
                                 ->check(kCount);
  app.add_option("--every", options.every, "A heading before each group of N rows (default 1)")
      ->option_text("N")
      ->type_name("N")
      ->check(kCount);
  app.add_flag("--gap", options.gap, "An empty line between groups, to cut slips apart");
  app.add_flag("--lf", options.lfBreaks, "LF for every break written, the heading's too");
  // These three are filled during parse and become one recordDelimiter once they are known not to
  // clash.
  bool csv = false;
  bool tsv = false;
  std::string delimiter;
  app.add_flag("--csv", csv, "Rows are CSV records: quoted fields may hold line breaks");
  app.add_flag("--tsv", tsv, "Rows are tab-separated records, quoted as in CSV");
  CLI::Option* delimiterOption =
      app.add_option("--delimiter", delimiter, "Rows are records whose fields C separates")
          ->option_text("C")
          ->type_name("C")
          ->check(kDelimiter);
  CLI::Option* encodingOption =
      app.add_option("--encoding", options.encoding,
                     "The inputs' encoding, which -H TEXT is written in (default utf-8)")
          ->option_text("NAME")
          ->type_name("NAME")
          ->transform(kEncodingName);
  app.add_option("-o,--output", options.output, "Write to FILE, replaced only on success")
      ->option_text("FILE")
      ->type_name("FILE");
  app.add_option("FILE", options.inputs, "Inputs, in turn (default and \"-\": standard input)")
      ->option_text(" ");

  try {
    // Declared outside the inner try so that its handler can still read which option was repeated.
    std::string repeated;
    try {
      app.parse(ArgumentsToParse(app, argc, argv, repeated));
    } catch (const CLI::ArgumentMismatch& e) {
      // For an option given twice CLI11 says "At Most 1 required but received 2".
      if (repeated.empty() || std::string_view(e.what()).find("At Most") == std::string_view::npos)
        throw;
      // Thrown from a handler, so it leaves the inner try and reaches the ParseError handler below
      // like other usage errors.
      throw CLI::ValidationError(repeated, "given more than once; give it once");
    }
    CheckFileName(options.headingFile, "--heading-file");
    CheckFileName(options.output, "--output");
    // An empty heading given with -H "" counts as a source, since what is tested is whether the
    // option was given.
    const int sources = (options.heading ? 1 : 0) + (options.headingFile ? 1 : 0) +
                        (headerLines->count() > 0 ? 1 : 0);
    if (sources != 1)
      throw CLI::ValidationError(sources == 0 ? "no heading: give one of -H TEXT, -f FILE or -n N"
                                              : "give only one heading: -H TEXT, -f FILE or -n N");
    // Tells --encoding utf-8 from the default, which the name alone cannot.
    options.encodingNamed = encodingOption->count() > 0;
    EncodeHeading(options);
    // Must come before the check on standard input below: -f - without any FILE would otherwise
    // slip past it, though both would read standard input.
    if (options.inputs.empty()) options.inputs.push_back("-");
    if ((csv ? 1 : 0) + (tsv ? 1 : 0) + (delimiterOption->count() > 0 ? 1 : 0) > 1)
      throw CLI::ValidationError("give only one of --csv, --tsv or --delimiter C");
    if (csv) options.recordDelimiter = ',';
    if (tsv) options.recordDelimiter = '\t';
    // kDelimiter has let through only a single character, so the first is all of it.
    if (!delimiter.empty()) options.recordDelimiter = delimiter[0];
    if (options.headingFile == "-" && std::ranges::count(options.inputs, "-") > 0)
      throw CLI::ValidationError("standard input cannot be both the heading file and an input");
  } catch (const CLI::CallForHelp&) {
    // Help and version requests are ParseErrors to CLI11 as well, so their handlers must stand
    // before the general one, which would report them as wrong usage.
    return PrintAndExit(app.help());
  } catch (const CLI::CallForVersion& e) {
    return PrintAndExit(std::string(e.what()) + '\n');
  } catch (const CLI::ParseError& e) {
    SayError(std::string(e.what()) + " (see " + kName + " --help)");
    return kExitUsage;
  }
  return std::nullopt;
}

}  // namespace quelvaro::cli

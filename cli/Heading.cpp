#include "Heading.h"

#include <optional>
#include <string_view>

#include "Files.h"
#include "InputEncoding.h"
#include "Lines.h"
#include "Records.h"
#include "Scan.h"

namespace quelvaro::cli {

namespace {

// A heading file is read whole; one larger than this is no heading.
constexpr std::size_t kMaxHeadingFile = 16 * 1024 * 1024;

// The heading with each break (CR LF, CR, LF) that ends one of its lines
// made LF. Of records, a break inside a quoted field is data and stays.
std::string WithLfBreaks(std::string_view heading, const Options& options,
                         const Encoding& encoding) {
  std::optional<RecordScanner<char>> records;
  if (options.recordDelimiter) records.emplace(*options.recordDelimiter, encoding.characters);
  std::string result;
  result.reserve(heading.size());
  const char* p = heading.data();
  const char* const end = p + heading.size();
  while (p != end) {
    const char* const stop = records ? records->FindEnd(p, end) : FindBreakOrNul(p, end);
    result.append(p, stop);
    if (stop == end) break;
    result += '\n';
    p = stop + (*stop == '\r' && stop + 1 != end && stop[1] == '\n' ? 2 : 1);
    if (records) records->EndRecord();
  }
  return result;
}

// The heading file's bytes, refused when it holds a NUL (of UTF-16, a NUL
// character, found as it is read) or is too large.
std::string ReadHeadingBytes(const std::string& path, const Encoding& encoding) {
  const std::string bytes = ReadFileUpTo(path, kMaxHeadingFile);
  if (!HeadingFileOrder(path, bytes, encoding))
    if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos)
      throw RunError(path, NulMessage(nul, bytes));
  if (bytes.size() > kMaxHeadingFile)
    throw RunError(path, "too large for a heading (more than 16 MiB)");
  return bytes;
}

// The heading file's text, trimmed of blanks, in the inputs' encoding.
std::string ReadHeadingFile(const std::string& path, const Options& options,
                            const Encoding& encoding) {
  // Of records, the cells at the edges stay, empty ones too.
  const auto trim = [&options](std::string_view text) {
    return options.recordDelimiter ? TrimRecordText(text, *options.recordDelimiter)
                                   : TrimText(text);
  };
  const std::string bytes = ReadHeadingBytes(path, encoding);
  const HeadingFileText file = CheckHeadingFile(path, bytes, encoding);
  if (file.toConvert) return HeadingFileFromUtf8(path, trim(file.text), encoding);
  return std::string(trim(file.text));
}

}  // namespace

std::string GivenHeading(const Options& options, const Encoding& encoding) {
  std::string heading = options.headingFile
                            ? ReadHeadingFile(*options.headingFile, options, encoding)
                            : options.heading.value_or("");
  return options.lfBreaks ? WithLfBreaks(heading, options, encoding) : heading;
}

}  // namespace quelvaro::cli

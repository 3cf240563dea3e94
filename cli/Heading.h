// The heading that -H or -f gives, read and made ready for the stream.
#pragma once

#include <string>

#include "Encoding.h"
#include "Options.h"

namespace quelvaro::cli {

// The heading that -H or -f gives (-n takes it from each input), with the
// heading's own breaks as --lf asks. A heading file is read whole and trimmed
// of blanks; a byte order mark says it is UTF-8, which is written in the
// inputs' `encoding` as -H TEXT is.
std::string GivenHeading(const Options& options, const Encoding& encoding);

}  // namespace quelvaro::cli

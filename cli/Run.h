// The program's work once the command line is read.
#pragma once

#include "Options.h"

namespace quelvaro::cli {

// Writes every input with its headings to the output. Throws RunError on the
// first failure, before anything is written when an input or the heading
// file cannot be opened; with -o the output file then stays as it was.
void Run(const Options& options);

}  // namespace quelvaro::cli

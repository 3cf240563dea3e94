// The whole run of the program once each platform's entry has made its
// arguments UTF-8 and set up its descriptors and signals.
#pragma once

namespace quelvaro::cli {

// Reads the command line, does the work, reports a failure; returns the
// exit status.
int RunProgram(int argc, char** argv);

}  // namespace quelvaro::cli

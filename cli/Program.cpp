/*
 * Parses the options, runs the work they ask for, and turns a standard exception from it into a
 * message and kExitFailure.
 */
#include "Program.h"

#include <new>
#include <stdexcept>

#include "Files.h"
#include "Options.h"
#include "Run.h"
#include "Terminal.h"

namespace quelvaro::cli {

int RunProgram(int argc, char** argv) {
  Options options;
  // Tests presence, not value: the 0 after --help also returns here, before Run.
  if (const auto status = ParseOptions(argc, argv, options)) return *status;
  try {
    Run(options);
    return kExitOk;
  } catch (const RunError& e) {
    SayError(e.what());
  } catch (const std::bad_alloc&) {
    SayError("out of memory");
  } catch (const std::exception& e) {
    SayError(e.what());
  }
  return kExitFailure;
}

}  // namespace quelvaro::cli

// quelvaro-cli: puts a heading row before every row of files or a pipeline.
#include <csignal>
#include <iostream>
#include <new>

#include "Files.h"
#include "Options.h"
#include "Run.h"

int main(int argc, char** argv) {
  namespace cli = quelvaro::cli;
  // A reader that goes away (| head) ends the program quietly, as it does
  // cat, even when the parent left SIGPIPE ignored or blocked.
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe, nullptr);

  cli::Options options;
  if (const auto status = cli::ParseOptions(argc, argv, options)) return *status;
  try {
    cli::Run(options);
    return cli::kExitOk;
  } catch (const cli::RunError& e) {
    std::cerr << "quelvaro-cli: " << e.what() << '\n';
  } catch (const std::bad_alloc&) {
    std::cerr << "quelvaro-cli: out of memory\n";
  } catch (const std::exception& e) {
    std::cerr << "quelvaro-cli: " << e.what() << '\n';
  }
  return cli::kExitFailure;
}

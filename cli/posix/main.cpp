// quelvaro-cli: puts a heading row before every row of files or a pipeline.
#include <csignal>

#include "Files.h"
#include "Options.h"
#include "Program.h"

int main(int argc, char** argv) {
  if (!quelvaro::cli::OpenStandardDescriptors()) return quelvaro::cli::kExitFailure;
  // A reader that goes away (| head) ends the program quietly, as it does
  // cat, even when the parent left SIGPIPE ignored or blocked.
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
  return quelvaro::cli::RunProgram(argc, argv);
}

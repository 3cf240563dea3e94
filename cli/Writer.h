// Writes the output on a thread of its own, so that the next stretch of
// output is made while the last one is written. Where the program may run
// on one processor only, the two could not overlap, and handing stretches
// over would only cost: it writes each one as it is handed over.
#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "Files.h"
#include "TextBuffer.h"

namespace quelvaro::cli {

class BackgroundWriter {
 public:
  explicit BackgroundWriter(Output& output);
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;
  // Waits for the write under way, if any.
  ~BackgroundWriter();

  // Hands the first `size` units of `buffer` over to be written; the rest
  // stays in `buffer`, moved to its start (into the storage of the buffer
  // written before, when there is a thread). Waits while the write before is
  // under way, and throws its failure, if it failed.
  void Write(TextBuffer<char>& buffer, std::size_t size);
  void Write(TextBuffer<char>& buffer) { Write(buffer, buffer.size()); }

  // Waits until everything handed over is written; throws a failure.
  void Finish();

  // Waits until everything handed over is written; from then on each NUL of
  // the output stands for `text`, which is written in its place, or is a NUL
  // again when `text` is nullopt.
  void PutAtEachNul(std::optional<TextBuffer<char>> text);

 private:
  void WaitIdle(std::unique_lock<std::mutex>& lock);
  void Loop();

  Output& output_;
  std::mutex mutex_;
  std::condition_variable changed_;
  TextBuffer<char> pending_;
  const bool inTurn_;  // no thread: each write is done at once
  bool busy_ = false;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace quelvaro::cli

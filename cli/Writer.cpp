/*
 * Passes stretches of output to a thread one at a time, through pending_ and flags guarded by
 * mutex_. Write waits for the stretch before, swaps in the new one and sets busy_; Loop writes it,
 * clears busy_ and keeps a failure for the next call that waits. Finish must come last, as the
 * destructor reports no failure.
 */
#include "Writer.h"

#include "Processors.h"

namespace quelvaro::cli {

BackgroundWriter::BackgroundWriter(Output& output)
    : output_(output), inTurn_(ProcessorsToRunOn() < 2) {
  if (!inTurn_) thread_ = std::thread([this] { Loop(); });
}

BackgroundWriter::~BackgroundWriter() {
  if (inTurn_) return;
  {
    std::unique_lock lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundWriter::WaitIdle(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return !busy_; });
  // failure_ is not cleared, so later calls throw it again.
  if (failure_) std::rethrow_exception(failure_);
}

void BackgroundWriter::Write(TextBuffer<char>& buffer, std::size_t size) {
  if (inTurn_) {
    output_.Write(std::string_view(buffer).substr(0, size));
    buffer.erase_front(size);
    return;
  }
  {
    std::unique_lock lock(mutex_);
    WaitIdle(lock);
    // With 130 units and size 100, pending_ keeps the first 100 and the last 30 are copied back.
    pending_.swap(buffer);
    buffer.clear();
    buffer.append(pending_.data() + size, pending_.data() + pending_.size());
    pending_.resize(size);
    busy_ = true;
  }
  changed_.notify_all();
}

void BackgroundWriter::Finish() {
  std::unique_lock lock(mutex_);
  WaitIdle(lock);
}

void BackgroundWriter::PutAtEachNul(std::optional<TextBuffer<char>> text) {
  std::unique_lock lock(mutex_);
  WaitIdle(lock);
  output_.PutAtEachNul(std::move(text));
}

void BackgroundWriter::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || stop_; });
    // Stops only when idle, so a stretch handed over before stop_ is still written.
    if (!busy_) return;
    lock.unlock();
    std::exception_ptr failure;
    try {
      output_.Write(pending_);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    failure_ = failure;
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace quelvaro::cli

#include "shell/serial_jobs.hpp"

#include <atomic>

namespace quillmere::shell {

void SerialJobs::add(Job job) {
  std::lock_guard guard(lock_);
  waiting_.push_back(std::move(job));
  if (busy_) return;
  busy_ = true;
  start_next();
}

void SerialJobs::start_next() {
  if (waiting_.empty()) {
    busy_ = false;
    return;
  }
  Job job = std::move(waiting_.front());
  waiting_.pop_front();
  // Counted once however often a job calls it.
  auto called = std::make_shared<std::atomic<bool>>(false);
  Finished finished = [self = shared_from_this(), called] {
    if (called->exchange(true)) return;
    std::lock_guard guard(self->lock_);
    self->start_next();
  };
  // The next job starts on the runner, never inside the one that finished,
  // so jobs that finish at once do not nest.
  if (!runner_.post([job = std::move(job), finished = std::move(finished)] { job(finished); })) {
    waiting_.clear();
    busy_ = false;
  }
}

}  // namespace quillmere::shell

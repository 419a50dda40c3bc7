#include "shell/dedicated_command_thread.hpp"

namespace quillmere::shell {

DedicatedCommandThread::DedicatedCommandThread() : thread_([this] { run(); }) {}

DedicatedCommandThread::~DedicatedCommandThread() {
  stop();
}

bool DedicatedCommandThread::post(std::function<void()> task) {
  {
    std::lock_guard guard(lock_);
    if (stopping_) return false;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void DedicatedCommandThread::stop() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void DedicatedCommandThread::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock guard(lock_);
      wake_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;  // stopping and drained
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace quillmere::shell

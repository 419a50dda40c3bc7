/*
 * Keeps one batch runner per window and runs each window's batch on a thread of its own. A window
 * stays in active_ from start() until its work returns, which refuses a second start and tells
 * stop() when it may go on to join. lock_ guards the maps and the stopping flag, but is released
 * before work, announcements and joins run.
 */
#include "shell/batch_service.hpp"

#include <chrono>

namespace quillmere::shell {

BatchService::BatchService(EnvironmentFor environment) : environment_(std::move(environment)) {}

BatchService::~BatchService() {
  stop();
}

batch::BatchRunner& BatchService::runner(const std::string& window) {
  std::lock_guard guard(lock_);
  // Runners are never removed, so the returned reference outlives the lock and stays valid as long
  // as the service.
  auto& runner = runners_[window];
  if (!runner) runner = std::make_unique<batch::BatchRunner>(environment_(), window);
  return *runner;
}

bool BatchService::start(const std::string& window, Work work) {
  // Fetched before locking, because runner() takes the same non-recursive mutex.
  batch::BatchRunner& window_runner = runner(window);
  std::thread finished;
  {
    std::lock_guard guard(lock_);
    if (stopping_ || active_.contains(window) || window_runner.running()) return false;
    active_.insert(window);
    finished = std::move(threads_[window]);  // its batch ended: only the thread is left
    // Created under the lock, so even work that returns at once cannot clear active_ before the
    // thread is stored.
    threads_[window] = std::thread([this, window, work = std::move(work)] {
      const auto announce = work();
      {
        std::lock_guard done(lock_);
        active_.erase(window);
      }
      if (announce) announce();
    });
  }
  if (finished.joinable()) finished.join();
  return true;
}

void BatchService::stop() {
  for (;;) {
    {
      std::lock_guard guard(lock_);
      stopping_ = true;
      if (active_.empty()) break;
      // A batch between its start and its lock does not see a cancel yet.
      for (auto& [window, runner] : runners_) runner->cancel();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::map<std::string, std::thread> threads;
  {
    std::lock_guard guard(lock_);
    threads.swap(threads_);
  }
  for (auto& [window, thread] : threads)
    if (thread.joinable()) thread.join();
}

}  // namespace quillmere::shell

#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "shell/task_runner.hpp"

namespace quillmere::shell {

// The command thread when no window toolkit runs (serve mode, headless jobs,
// tests): one thread running posted tasks in arrival order.
class DedicatedCommandThread final : public TaskRunner {
 public:
  DedicatedCommandThread();
  ~DedicatedCommandThread() override;  // runs what is queued, then joins

  bool post(std::function<void()> task) override;
  void stop() override;

 private:
  void run();

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quillmere::shell

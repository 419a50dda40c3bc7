#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <atomic>
#include <thread>
#include <vector>

#include "shell/task_runner.hpp"

namespace quillmere::shell {

// The shell's background task runtime: a small pool of threads around one
// asio I/O context. It runs the background commands and, as they arrive, the
// single-instance listener, the one-shot file servers and timers.
class BackgroundRuntime final : public TaskRunner {
 public:
  explicit BackgroundRuntime(unsigned threads = 2);
  ~BackgroundRuntime() override;  // stops and joins

  bool post(std::function<void()> task) override;
  asio::io_context& io() { return io_; }
  void stop() override;

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::atomic<bool> stopped_{false};
  std::vector<std::thread> threads_;
};

}  // namespace quillmere::shell

#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "shell/task_runner.hpp"

namespace quillmere::shell {

// The command thread when windows are shown: the GTK main loop's thread.
// Tasks wait in our own queue and run one per main-loop idle turn, in
// arrival order, so window work and drawing interleave with them. Stopping
// drops what is still queued; a dropped command still answers (the
// dispatcher's guard), so no caller waits forever.
class GtkCommandThread final : public TaskRunner {
 public:
  bool post(std::function<void()> task) override;
  void stop() override;

 private:
  static int run_next(void* self);

  std::mutex lock_;
  std::deque<std::function<void()>> tasks_;
  bool scheduled_ = false;
  bool stopped_ = false;
};

}  // namespace quillmere::shell

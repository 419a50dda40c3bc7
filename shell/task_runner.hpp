#pragma once

#include <functional>

namespace quillmere::shell {

// Somewhere tasks run: the command thread (the user-interface thread when
// windows are shown) or the background runtime.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  // Queues a task; false when the runner has stopped and will run nothing.
  virtual bool post(std::function<void()> task) = 0;
  // Takes no more tasks; whether what is still queued runs or is dropped is
  // each runner's own (see its header). Safe to call more than once.
  virtual void stop() = 0;
};

}  // namespace quillmere::shell

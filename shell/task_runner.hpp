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
};

}  // namespace quillmere::shell

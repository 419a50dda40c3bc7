#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "shell/task_runner.hpp"

namespace quillmere::shell {

// Jobs that run one at a time although each may end later on another
// thread: a job starts on the runner once the job before it has called its
// `finished`. Jobs still waiting when the runner stops are dropped
// (whatever they hold is destroyed unrun).
class SerialJobs : public std::enable_shared_from_this<SerialJobs> {
 public:
  using Finished = std::function<void()>;
  using Job = std::function<void(Finished finished)>;

  static std::shared_ptr<SerialJobs> on(TaskRunner& runner) {
    return std::shared_ptr<SerialJobs>(new SerialJobs(runner));
  }

  void add(Job job);

 private:
  explicit SerialJobs(TaskRunner& runner) : runner_(runner) {}
  void start_next();  // with lock_ held

  TaskRunner& runner_;
  std::mutex lock_;
  std::deque<Job> waiting_;
  bool busy_ = false;
};

}  // namespace quillmere::shell

#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "core/batch/batch_runner.hpp"
#include "core/batch/preview_store.hpp"

namespace quillmere::shell {

// The batches of the process: one runner per window (its render lock and
// render control), and the threads the running batches wait on. A batch
// runs on a thread of its own that only waits for the engine, so commands
// answer at once while it runs.
class BatchService {
 public:
  using EnvironmentFor = std::function<batch::BatchEnvironment()>;
  explicit BatchService(EnvironmentFor environment);
  ~BatchService();  // cancels and waits for every batch

  batch::BatchRunner& runner(const std::string& window);
  batch::PreviewStore& previews() { return previews_; }

  // Starts `work` for the window unless a batch of it is running or
  // starting; false then. What `work` returns runs once the window is free
  // for its next batch (its "finished" announcement).
  using Work = std::function<std::function<void()>()>;
  bool start(const std::string& window, Work work);
  // Cancels every batch and waits for their threads.
  void stop();

 private:
  EnvironmentFor environment_;
  batch::PreviewStore previews_;
  std::mutex lock_;
  std::map<std::string, std::unique_ptr<batch::BatchRunner>> runners_;
  std::set<std::string> active_;
  std::map<std::string, std::thread> threads_;  // the last batch of each window
  bool stopping_ = false;
};

}  // namespace quillmere::shell

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/automation/automation_job.hpp"
#include "core/automation_job_request.hpp"
#include "core/batch/batch_runner.hpp"
#include "core/json_document.hpp"

namespace quillmere::automation {

struct AutomationEnvironment {
  // The application data folder, looked up when a job starts.
  std::function<std::filesystem::path()> appData;
  unsigned cores = 1;
  // What the runner's renders run on (its own window, "automation").
  batch::BatchEnvironment batch;
  // The queued requests, taken whole (the pending-automation queue).
  std::function<std::vector<AutomationJobRequest>()> takeRequests;
  // The job list changed: the runner's snapshot (see snapshot()). Called
  // without the runner's lock, from the runner's threads or a caller's.
  std::function<void(const Json& snapshot)> onJobsChanged;
  std::function<void()> onLibraryChanged;    // after an import job
  std::function<void()> onGeneratedChanged;  // after a render job
  std::chrono::milliseconds startDelay{800};
  std::chrono::milliseconds cancelPoll{500};
};

// Runs automation jobs one after another on a thread of its own: renders of
// a collection or of template sets with the requested design images, and
// imports into the library. Jobs from the command-line tool report progress
// lines and are finished through the job files; every job is listed with
// its counters for the automation window.
//
// Requests arrive through drain(); the run loop starts `startDelay` after
// the last drain that brought anything (so the file manager's one launch per
// selected item becomes one job) and runs every pending job. A job's failure
// never stops the following ones.
class AutomationRunner {
 public:
  explicit AutomationRunner(AutomationEnvironment environment);
  ~AutomationRunner();  // stop()
  AutomationRunner(const AutomationRunner&) = delete;
  AutomationRunner& operator=(const AutomationRunner&) = delete;

  // Takes the queued requests into the job list (merging file-manager
  // requests) and, when that changed it, restarts the start delay.
  void drain();

  // The automation window's Cancel: the running job is cancelled and every
  // pending one ends "Cancelled before it started.". Jobs drained after all
  // jobs ended run normally again.
  void cancel_all();

  // {"jobs": [job records in arrival order], "cancelling": bool}.
  Json snapshot() const;

  // Calls `then` once, on a runner thread or at once on the caller's, the
  // next time nothing is pending, running or about to start.
  void when_idle(std::function<void()> then);

  // Cancels the running job and ends the thread; pending jobs stay pending.
  void stop();

 private:
  struct Running;
  void loop();
  void run_job(const std::string& id);
  void run_render(const std::string& id, Running& running);
  void run_import(const std::string& id, Running& running);
  void end_with_error(const std::string& id, const JobError& error);
  void finish(const std::string& id, bool ok);
  void send_line(const std::string& id, const Json& line);
  bool from_cli(const std::string& id) const;
  // Applies `change` to the job under the lock and publishes the list;
  // progress-only changes are published at most ten times a second.
  void update(const std::string& id, const std::function<void(AutomationJob&)>& change, bool progress_only = false);
  void publish(bool progress_only);
  // Touches the progress files of the tool's pending jobs (the tool then
  // knows the application holds them and is alive).
  void touch_waiting_cli_jobs();
  bool idle_locked() const;
  void notify_idle_locked(std::unique_lock<std::mutex>& lock);

  AutomationEnvironment env_;
  batch::BatchRunner batches_;
  std::filesystem::path app_data_;  // of the job being run; runner thread and its render

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::vector<AutomationJob> jobs_;
  std::optional<std::chrono::steady_clock::time_point> start_at_;
  bool running_ = false;
  bool cancelling_ = false;
  bool stopping_ = false;
  Running* current_ = nullptr;  // the job being run, under lock_
  std::vector<std::function<void()>> idle_waiters_;
  std::chrono::steady_clock::time_point last_progress_publish_{};
  std::mutex publish_lock_;  // one publication at a time, in order
  std::thread thread_;
};

}  // namespace quillmere::automation

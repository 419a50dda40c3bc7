#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/automation_job_request.hpp"

namespace quillmere {

// Work handed to the windows by command lines, second launches and the
// command-line tool: job requests for the automation window and paths for the
// main window to import. Created empty at start; lives as long as the process.
//
// Each queue has its own lock, held only while that queue is appended to or
// drained; the two are never held together. Callers send the matching event
// after the call returns, so no event is ever sent under a lock.
class PendingAutomation {
 public:
  // Appends and reports whether anything was added (an empty list adds
  // nothing, and then no event is due).
  //
  // A file-manager action starts the application once per selected item, so
  // a file-manager request without error joins the queued one of the same
  // kind, collection and target when there is one: the inputs it lacks
  // (exact text) are appended to it and the incoming request is dropped.
  bool append_jobs(std::vector<AutomationJobRequest> jobs);
  // Paths are appended as they come, duplicates included.
  bool append_open_paths(std::vector<std::string> paths);

  // The whole queue in order, leaving it empty.
  std::vector<AutomationJobRequest> take_jobs();
  std::vector<std::string> take_open_paths();

 private:
  std::mutex jobs_lock_;
  std::vector<AutomationJobRequest> jobs_;
  std::mutex open_paths_lock_;
  std::vector<std::string> open_paths_;
};

}  // namespace quillmere

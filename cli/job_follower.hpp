#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/app_process.hpp"
#include "cli/cli_error.hpp"
#include "cli/wait_limits.hpp"
#include "core/json_document.hpp"

namespace quillmere::cli {

// How a followed job ended.
struct FollowedJob {
  int exit_code = 0;
  std::optional<CliError> error;  // the job's error, or the tool's when it gave up
  Json result;                    // the "result" line, null when there was none
};

struct FollowSettings {
  std::filesystem::path data_dir;
  std::string id;
  WaitLimits limits;
  std::shared_ptr<AppProcess> app;  // null: nothing was started by this run
  // Every complete progress line as read, and its JSON (null when it is not JSON).
  std::function<void(const std::string& line, const Json& parsed)> on_line;
  // Called once per poll, between lines.
  std::function<void()> on_poll;
  // The number of interrupts asked for so far.
  std::function<int()> interrupts = [] { return 0; };
  std::chrono::milliseconds poll_interval{75};
  std::chrono::milliseconds cancel_wait{3000};
  std::chrono::milliseconds finished_wait{3000};
};

// Follows "<id>.progress.ndjson" in the job-files folder until the job ends:
//  - a "result" line: exit 130 when cancelled ("cancelled"), 0 when ok, else 1;
//  - an "error" line: its code and message, exit by exit_code_for;
//  - no first line within limits.first_line_ms, or no next line within
//    limits.idle_ms: "app-timeout";
//  - the started application ends with a non-zero status before any line:
//    "app-launch-failed" with the last line of its standard error;
//  - an interrupt: the cancel marker is created, then the application has
//    cancel_wait to confirm with an "error" line or its finished marker
//    ("cancelled"); otherwise "interrupted". Both exit 130.
// After the last line the finished marker is awaited for at most finished_wait.
FollowedJob follow_job(const FollowSettings& settings);

}  // namespace quillmere::cli

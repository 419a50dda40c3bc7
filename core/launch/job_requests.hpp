#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/automation_job_request.hpp"
#include "core/launch/launch_args.hpp"
#include "core/outcome.hpp"

namespace quillmere::launch {

// Reads and checks the job file at a path and makes its request (render
// inputs resolved); the failure is the read or validation text.
using JobFileReader = std::function<Outcome<AutomationJobRequest>(const std::string& job_file)>;

// The process-wide count of file-manager jobs, increased by one atomically;
// returns the new value (1 for the first job).
std::uint64_t next_explorer_job_number();

// The id of a job file that cannot be read: its name without the extension
// when that is UTF-8 and a valid job id, else "unreadable-<now_ms>".
std::string unreadable_job_id(const std::string& job_file, std::int64_t now_ms);

// One request per job, same order; never fails (failures become error
// requests). `now_ms` is the Unix time in milliseconds used by every id.
//   RunCollection: "explorer-<now_ms>-<n>", a render of the input resolved
//     (recursive, designs only), carrying the collection even when the
//     resolution failed.
//   AddToLibrary: "explorer-<now_ms>-<n>", an import of the input unchanged.
//   RunSlot: "explorer-<now_ms>-<n>", an error telling the user that the
//     lettered sets were replaced by collections.
//   RunJob: whatever `read_job_file` makes; when it fails, a "cli" render
//     error with the id of unreadable_job_id().
std::vector<AutomationJobRequest> build_job_requests(const std::vector<LaunchJob>& jobs,
                                                     const JobFileReader& read_job_file, std::int64_t now_ms);

// The same at the current time.
std::vector<AutomationJobRequest> build_job_requests(const std::vector<LaunchJob>& jobs,
                                                     const JobFileReader& read_job_file);

}  // namespace quillmere::launch

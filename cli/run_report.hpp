#pragma once

#include <string>

#include "cli/job_follower.hpp"
#include "core/json_document.hpp"

namespace quillmere::cli {

// The one JSON object "--json" prints at the end of a job: ok, exitCode,
// code and message (only with an error), jobId, then total, succeeded,
// failed, cancelled, files, failures, missing and ignored copied from the
// result line (without one: zero, empty, and cancelled when the run was).
Json job_report(const std::string& job_id, const FollowedJob& job);

// A failure of a command that runs no job: ok (false), exitCode, code, message.
Json error_report(const CliError& error);

// The closing lines for people: "Rendered 12 of 12 images" (or "Imported 3
// of 4 files"), then one line per failure, missing PSD and ignored input.
std::string human_summary(const std::string& kind, const Json& result);

// "quillmere: <code>: <message>"
std::string error_line(const CliError& error);

}  // namespace quillmere::cli

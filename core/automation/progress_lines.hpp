#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/automation/automation_job.hpp"
#include "core/json_document.hpp"

namespace quillmere::automation {

// The lines a job from the command-line tool gets in its progress file, one
// compact JSON object each.

Json discovered_line(std::size_t total);

// One file of a job. Renders name the PSD (`templatePath`); imports name the
// copied file (`outputPath`, only once it was copied).
struct FileLine {
  std::size_t index = 0;  // 1-based
  std::size_t total = 0;
  std::string inputPath;
  std::optional<std::string> templatePath;
  std::optional<std::string> outputPath;
};
Json start_file_line(const FileLine& file);
Json file_progress_line(const FileLine& file, int percent);
// `error_message` only when the file failed.
Json finish_file_line(const FileLine& file, bool ok, const std::optional<std::string>& error_message);

// The job's result: `ok` exactly when nothing failed, there is no job error
// and it was not cancelled; `cancelled` only when true; `missing` and
// `ignored` only when there are any.
Json result_line(const AutomationJob& job, bool cancelled);

Json error_line(const JobError& error);

}  // namespace quillmere::automation

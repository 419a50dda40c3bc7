#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/outcome.hpp"

namespace quillmere::automation {

// A job the command-line tool wrote: a JSON object whose keys not listed
// here are ignored ("createdAt" and "cliPid" are type-checked, then dropped).
struct AutomationJobFile {
  std::string id;
  std::string kind;                       // "render" or "import"
  std::vector<std::string> inputs;        // default empty
  std::optional<std::string> collection;  // trimmed; blank counts as absent
  std::optional<std::string> target;      // only on an import: a library target
  std::optional<std::vector<std::string>> sets;
  std::optional<std::string> formatId;
  std::optional<std::string> outputRoot;
  std::string source = "cli";  // "cli" or "explorer"

  bool operator==(const AutomationJobFile&) const = default;
};

// Reads and validates the job file at `path` (at most MAX_AUTOMATION_FILE_BYTES).
// Failures, with P the path text:
//   "Failed to read job file 'P': <reason>" (also for text that is not UTF-8)
//   "Invalid job file 'P': <parser message>" (malformed JSON, a missing
//     required key, a wrong type; the message names the field)
//   "Invalid job file 'P': <job id rule message>"
//   "Invalid job file 'P': unknown kind '<kind>'"
//   "Invalid job file 'P': unknown library target '<target>' for a <kind> job"
//     (any target on a render job is refused)
//   "Invalid job file 'P': unknown source '<source>'"
Outcome<AutomationJobFile> read_job_file(const std::filesystem::path& path);

// The same checks over JSON text already in memory, `path` naming it in messages.
Outcome<AutomationJobFile> parse_job_file(const std::string& text, const std::filesystem::path& path);

}  // namespace quillmere::automation

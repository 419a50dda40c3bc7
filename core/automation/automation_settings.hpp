#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/outcome.hpp"

namespace quillmere::automation {

// The automation settings file ("automation-settings.json" in the data
// folder) is shared by the front end and the command-line tool; the shell
// does not interpret it, it only hands its text back and forth. Its keys and
// their defaults (version 1, explorer.enabled false, explorer.autoClose true)
// are the front end's business.

// The file's text (at most MAX_AUTOMATION_FILE_BYTES, UTF-8), or nothing when
// it does not exist. Any other failure: "Failed to read automation settings
// '<path>': <reason>".
Outcome<std::optional<std::string>> read_automation_settings(const std::filesystem::path& data_dir);

// Writes `json` byte for byte with the label "automation settings"; text that
// is not JSON is refused and leaves the file untouched.
Outcome<void> write_automation_settings(const std::filesystem::path& data_dir, const std::string& json);

}  // namespace quillmere::automation

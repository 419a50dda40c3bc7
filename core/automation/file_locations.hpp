#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/json_document.hpp"
#include "core/outcome.hpp"

namespace quillmere::automation {

// Where the command-line tool finds everything, as path texts.
struct AutomationFileLocations {
  std::string directory;  // the application data folder
  std::string automationSettingsPath;
  std::string jobsDirectory;
  std::string cliDocsPath;
  std::string cliExePath;
  std::string appExePath;
};

// Keys in declared order.
Json to_json(const AutomationFileLocations& locations);

// The tool's executable: `cli_exe_override` (QUILLMERE_CLI_EXE) trimmed when
// it is set and not blank; else "quillmere" beside `app_exe`; just
// "quillmere" when `app_exe` has no folder.
std::filesystem::path cli_executable_path(const std::filesystem::path& app_exe,
                                          const std::optional<std::string>& cli_exe_override);

// Creates the data folder ("Failed to create app data directory '<folder>':
// <reason>"), writes the documentation to "quillmere-cli.md" ("Failed to
// write CLI documentation '<path>': <reason>"), resolves the running
// executable ("Failed to resolve the Quillmere executable: <reason>") and
// returns the six paths. The job-files folder is named, not created.
Outcome<AutomationFileLocations> automation_file_locations(const std::filesystem::path& data_dir);

}  // namespace quillmere::automation

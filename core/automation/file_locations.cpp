/*
 * Prepares the application data folder for the command-line tool and collects the paths that tool
 * needs. automation_file_locations works in a fixed order (folder, documentation, running
 * executable), and the first step that fails ends the call with its own message. The finished
 * record can then be turned into a JSON object with to_json.
 */
#include "core/automation/file_locations.hpp"

#include "core/automation/automation_paths.hpp"
#include "core/automation/cli_docs.hpp"
#include "core/automation/own_executable.hpp"
#include "core/environment.hpp"
#include "core/fs_paths.hpp"
#include "core/path_text.hpp"
#include "core/text.hpp"

namespace quillmere::automation {

Json to_json(const AutomationFileLocations& locations) {
  Json record = Json::object();
  record["directory"] = locations.directory;
  record["automationSettingsPath"] = locations.automationSettingsPath;
  record["jobsDirectory"] = locations.jobsDirectory;
  record["cliDocsPath"] = locations.cliDocsPath;
  record["cliExePath"] = locations.cliExePath;
  record["appExePath"] = locations.appExePath;
  return record;
}

std::filesystem::path cli_executable_path(const std::filesystem::path& app_exe,
                                          const std::optional<std::string>& cli_exe_override) {
  // Text of only white space counts as unset, since trimming it would leave an empty path.
  if (cli_exe_override && !is_blank(*cli_exe_override)) return trim_white_space(*cli_exe_override);
  if (!app_exe.has_parent_path()) return "quillmere";
  return app_exe.parent_path() / "quillmere";
}

Outcome<AutomationFileLocations> automation_file_locations(const std::filesystem::path& data_dir) {
  // The folder must exist first, because the documentation is written into it.
  if (auto made = create_folders(data_dir); !made)
    return Failure{"Failed to create app data directory '" + path_text(data_dir) + "': " + made.error()};
  const auto docs = cli_docs_path(data_dir);
  if (auto written = write_whole_file(docs, cli_docs_text()); !written)
    return Failure{"Failed to write CLI documentation '" + path_text(docs) + "': " + written.error()};
  // A failure here leaves the folder and the documentation in place; nothing is undone.
  auto app_exe = own_executable_path();
  if (!app_exe) return Failure{"Failed to resolve the Quillmere executable: " + app_exe.error()};

  AutomationFileLocations locations;
  locations.directory = path_text(data_dir);
  locations.automationSettingsPath = path_text(automation_settings_path(data_dir));
  locations.jobsDirectory = path_text(jobs_folder(data_dir));
  locations.cliDocsPath = path_text(docs);
  // The environment is read here, so cli_executable_path depends on its arguments alone.
  locations.cliExePath = path_text(cli_executable_path(app_exe.value(), env_value("QUILLMERE_CLI_EXE")));
  locations.appExePath = path_text(app_exe.value());
  return locations;
}

}  // namespace quillmere::automation

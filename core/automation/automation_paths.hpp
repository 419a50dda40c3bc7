#pragma once

#include <filesystem>
#include <string>

namespace quillmere::automation {

// Where the automation files lie inside the application data folder:
//   automation-settings.json        settings shared with the command-line tool
//   quillmere-cli.md                the tool's documentation
//   automation/jobs/<id>.json       job file (written by the tool)
//   automation/jobs/<id>.progress.ndjson   progress lines
//   automation/jobs/<id>.cancel     cancel marker (written by the tool)
//   automation/jobs/<id>.finished.json     finished marker
// Ids are checked by the job id rule before they are joined here.
std::filesystem::path automation_settings_path(const std::filesystem::path& data_dir);
std::filesystem::path cli_docs_path(const std::filesystem::path& data_dir);
std::filesystem::path jobs_folder(const std::filesystem::path& data_dir);
std::filesystem::path job_file_path(const std::filesystem::path& data_dir, const std::string& id);
std::filesystem::path progress_file_path(const std::filesystem::path& data_dir, const std::string& id);
std::filesystem::path cancel_marker_path(const std::filesystem::path& data_dir, const std::string& id);
std::filesystem::path finished_marker_path(const std::filesystem::path& data_dir, const std::string& id);

}  // namespace quillmere::automation

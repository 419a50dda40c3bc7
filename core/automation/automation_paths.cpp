/*
 * Builds the path of each automation file by joining fixed names onto the application data folder;
 * nothing here touches the disk or creates a folder. The four files of a job share its id and
 * differ in their ending, so id "a1" gives a1.json, a1.progress.ndjson, a1.cancel and
 * a1.finished.json, all inside jobs_folder().
 */
#include "core/automation/automation_paths.hpp"

namespace quillmere::automation {

std::filesystem::path automation_settings_path(const std::filesystem::path& data_dir) {
  return data_dir / "automation-settings.json";
}

std::filesystem::path cli_docs_path(const std::filesystem::path& data_dir) {
  return data_dir / "quillmere-cli.md";
}

std::filesystem::path jobs_folder(const std::filesystem::path& data_dir) {
  return data_dir / "automation" / "jobs";
}

std::filesystem::path job_file_path(const std::filesystem::path& data_dir, const std::string& id) {
  return jobs_folder(data_dir) / (id + ".json");
}

std::filesystem::path progress_file_path(const std::filesystem::path& data_dir, const std::string& id) {
  return jobs_folder(data_dir) / (id + ".progress.ndjson");
}

std::filesystem::path cancel_marker_path(const std::filesystem::path& data_dir, const std::string& id) {
  return jobs_folder(data_dir) / (id + ".cancel");
}

std::filesystem::path finished_marker_path(const std::filesystem::path& data_dir, const std::string& id) {
  return jobs_folder(data_dir) / (id + ".finished.json");
}

}  // namespace quillmere::automation

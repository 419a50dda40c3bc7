/*
 * Passes the text of the automation settings file to its callers and back to disk without looking
 * at its keys. Reading applies the size limit and a UTF-8 check, while writing leaves the JSON
 * check to write_json_text.
 */
#include "core/automation/automation_settings.hpp"

#include "core/automation/automation_paths.hpp"
#include "core/automation/bounded_read.hpp"
#include "core/automation/json_text_file.hpp"
#include "core/path_text.hpp"

namespace quillmere::automation {

Outcome<std::optional<std::string>> read_automation_settings(const std::filesystem::path& data_dir) {
  const auto path = automation_settings_path(data_dir);
  std::error_code error;
  // Only a path that does not exist, which includes a missing data folder, counts as "no settings
  // yet". Other trouble, such as denied access, falls through to the read and comes back as a
  // Failure.
  if (std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found)
    return std::optional<std::string>();
  const std::string failed = "Failed to read automation settings '" + path_text(path) + "': ";
  auto text = read_bounded_file(path);
  if (!text) return Failure{failed + text.error()};
  if (!is_valid_utf8(text.value())) return Failure{failed + "the file is not valid UTF-8"};
  // Moves the text out of the outcome, which saves copying up to 16 MiB.
  return std::optional<std::string>(std::move(text).value());
}

Outcome<void> write_automation_settings(const std::filesystem::path& data_dir, const std::string& json) {
  return write_json_text(automation_settings_path(data_dir), json, "automation settings");
}

}  // namespace quillmere::automation

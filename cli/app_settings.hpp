#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_error.hpp"
#include "core/json_document.hpp"
#include "core/settings_store.hpp"

namespace quillmere::cli {

// The application's own settings a machine without a display needs to set
// from the command line, under "app.": "app.libraryRoot", "app.outputRoot"
// (folders, stored absolute), "app.defaultExportFormatId" (an export format
// id or name, stored as its id) and "app.exportDpi" (1 to 2400).
const std::vector<std::string>& app_setting_keys();
bool is_app_setting(const std::string& key);

// The key's value in the normalised settings record.
Json app_setting_value(const Json& settings, const std::string& key);

// The record with one key set (value given as text) or unset (no value:
// the default, "" for folders and the format, 72 for the DPI), or
// "invalid-args" for a value of the wrong kind or an unknown format.
// Relative folders are made absolute against `working_folder`.
CliOutcome<Json> change_app_setting(Json settings, const std::string& key, const std::optional<std::string>& value,
                                    const std::vector<ExportFormatPreset>& presets,
                                    const std::filesystem::path& working_folder);

}  // namespace quillmere::cli

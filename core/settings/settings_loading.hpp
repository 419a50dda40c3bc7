#pragma once

#include <filesystem>
#include <vector>

#include "core/json_document.hpp"
#include "core/outcome.hpp"
#include "core/settings_store.hpp"

namespace quillmere {

// The settings as every reader uses them: the stored record (migrated when
// older) laid over the defaults and normalised; without a settings file,
// the defaults in the default library, whose folders are created then.
// The record carries the current layout version, so that writing it back
// never triggers the migration of an old record.
Outcome<Json> load_normalized_settings(const std::filesystem::path& app_data, unsigned cores);

// Normalises a whole record from the interface and writes it; returns what
// was written.
Outcome<Json> save_normalized_settings(const std::filesystem::path& app_data, const Json& given, unsigned cores);

// The export presets as every reader uses them: the stored list normalised,
// or the built-in presets when it is empty.
Outcome<std::vector<ExportFormatPreset>> load_effective_presets(const std::filesystem::path& app_data);

}  // namespace quillmere

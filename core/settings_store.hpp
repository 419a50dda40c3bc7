#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json_document.hpp"
#include "core/outcome.hpp"

namespace quillmere {

inline constexpr std::uint32_t kCurrentSettingsVersion = 2;

// "settings.json": one record, keys stored in this order.
struct QuillmereSettings {
  std::string libraryRoot;
  std::uint32_t settingsVersion = 0;
  std::string outputRoot;
  std::string defaultExportFormatId;
  Json exportDpi = 72;  // whatever the front end stored
  std::string defaultAlignment = "center";
  Json renderConcurrency;  // "auto" or a number, as stored
  std::string previewQuality;
  std::string mockupViewMode = "grid";
  std::string designViewMode = "grid";
  // False: a first start leaves the default library empty instead of
  // showing the sample templates. Written only when present.
  std::optional<bool> sampleTemplates;
};

struct CustomSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string fit;
};

// One entry of "export-formats.json".
struct ExportFormatPreset {
  std::string id;
  std::string name;
  std::string extension;
  std::uint32_t dpi = 0;
  std::string sizeMode;
  std::optional<CustomSize> customSize;  // written as null when absent
  std::string compression = "none";
  std::string pastingMode = "contentFit";
  std::string alignment = "center";
  std::optional<bool> alignmentOverride;  // absent stays absent
  std::optional<bool> dpiOverride;
};

// Record parsing with the stored types and defaults; the failure names the
// field ("missing field `previewQuality`").
Outcome<QuillmereSettings> settings_from_json(const Json& record);
Json to_json(const QuillmereSettings& settings);
Outcome<ExportFormatPreset> preset_from_json(const Json& record);
Outcome<std::vector<ExportFormatPreset>> presets_from_json(const Json& list);
Json to_json(const ExportFormatPreset& preset);
Json to_json(const std::vector<ExportFormatPreset>& presets);

// The settings file as stored (no migration); nothing when it does not exist.
Outcome<std::optional<QuillmereSettings>> read_settings_file(const std::filesystem::path& app_data);
Outcome<void> write_settings_file(const std::filesystem::path& app_data, const QuillmereSettings& settings);

// The folder "Library" in the application data folder.
std::filesystem::path default_library_root(const std::filesystem::path& app_data);

// The settings, moved to the current version first when older: the library
// root becomes the default library (created), and the file is rewritten.
Outcome<std::optional<QuillmereSettings>> read_settings(const std::filesystem::path& app_data);

// Creates the library folders for a non-blank library root, registers the
// previous and the new output root as output folders, then writes the file.
Outcome<void> write_settings(const std::filesystem::path& app_data, const QuillmereSettings& settings);

// Creates the default library with its folders and returns its path text.
Outcome<std::string> prepare_default_library_root(const std::filesystem::path& app_data);

// The library root as shell-side users need it: from the settings (migrated),
// the default library when there are no settings, none when it is blank.
Outcome<std::optional<std::filesystem::path>> resolve_current_library_root(const std::filesystem::path& app_data);

Outcome<std::optional<std::vector<ExportFormatPreset>>> read_export_formats(const std::filesystem::path& app_data);
// "export-formats.json" parsed as JSON but not as presets, for readers that
// normalise what they find; null when the file does not exist.
Outcome<Json> read_export_formats_raw(const std::filesystem::path& app_data);
// Writes the list through a temporary file. A file there that does not parse
// is kept as "export-formats.json.corrupt-<ms>"; the result is then the
// sentence saying so.
Outcome<std::optional<std::string>> write_export_formats(const std::filesystem::path& app_data,
                                                         const std::vector<ExportFormatPreset>& presets);

}  // namespace quillmere

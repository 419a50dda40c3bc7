/*
 * Keeps the settings record and the export presets as two JSON files in the application data
 * folder. Reading goes from file to JSON to typed record, writing goes the other way, and each
 * step hands a failure up instead of throwing it away. A missing file is a success with an empty
 * optional, which callers must tell apart from a file that cannot be read or parsed. Reading the
 * settings can also write: `read_settings` upgrades an older record on disk, while
 * `read_settings_file` leaves it as it is.
 */
#include "core/settings_store.hpp"

#include <chrono>

#include "core/file_replacement.hpp"
#include "core/fs_paths.hpp"
#include "core/generated_registry.hpp"
#include "core/library_listing.hpp"
#include "core/path_text.hpp"
#include "core/record_reader.hpp"
#include "core/text.hpp"

namespace quillmere {
namespace {

fs::path settings_file(const fs::path& app_data) {
  return app_data / "settings.json";
}
fs::path presets_file(const fs::path& app_data) {
  return app_data / "export-formats.json";
}

// The overload with an error code does not throw for a file system error. The status follows
// symbolic links, so a link whose target is gone counts as missing.
bool metadata_readable(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::status(path, error));
}

// A JSON file's value; nothing when its metadata cannot be read.
Outcome<std::optional<Json>> read_json_file(const fs::path& file) {
  // Absence is settled before reading, so an existing file that fails to read or parse becomes a
  // Failure and is not mistaken for a first start.
  if (!metadata_readable(file)) return std::optional<Json>{};
  auto text = read_whole_file(file);
  if (!text) return Failure{text.error()};
  auto parsed = parse_json(text.value());
  if (!parsed) return Failure{parsed.error()};
  return std::optional<Json>(std::move(parsed.value()));
}

}  // namespace

// The reader is asked for its error once, after the fields are read, so `settings` must not be
// used before that check. A record without `settingsVersion` gets 0, which makes `read_settings`
// migrate it.
Outcome<QuillmereSettings> settings_from_json(const Json& record) {
  RecordReader read(record);
  QuillmereSettings settings;
  settings.libraryRoot = read.text("libraryRoot");
  settings.settingsVersion = read.u32_or("settingsVersion", 0);
  settings.outputRoot = read.text("outputRoot");
  settings.defaultExportFormatId = read.text("defaultExportFormatId");
  settings.exportDpi = read.value_or("exportDpi", 72);
  settings.defaultAlignment = read.text_or("defaultAlignment", "center");
  settings.renderConcurrency = read.value("renderConcurrency");
  settings.previewQuality = read.text("previewQuality");
  settings.mockupViewMode = read.text_or("mockupViewMode", "grid");
  settings.designViewMode = read.text_or("designViewMode", "grid");
  // Read past the reader on purpose: a value that is not a boolean counts as absent and does not
  // fail the record.
  if (const auto samples = record.find("sampleTemplates"); samples != record.end() && samples->is_boolean())
    settings.sampleTemplates = samples->get<bool>();
  if (!read.ok()) return Failure{read.error()};
  return settings;
}

// Writes the named fields only. Any other key in the stored file is lost once a record has been
// read into the struct and written back, so a new setting needs a line both here and in
// `settings_from_json`.
Json to_json(const QuillmereSettings& settings) {
  Json record = Json::object();
  record["libraryRoot"] = settings.libraryRoot;
  record["settingsVersion"] = settings.settingsVersion;
  record["outputRoot"] = settings.outputRoot;
  record["defaultExportFormatId"] = settings.defaultExportFormatId;
  record["exportDpi"] = settings.exportDpi;
  record["defaultAlignment"] = settings.defaultAlignment;
  record["renderConcurrency"] = settings.renderConcurrency;
  record["previewQuality"] = settings.previewQuality;
  record["mockupViewMode"] = settings.mockupViewMode;
  record["designViewMode"] = settings.designViewMode;
  if (settings.sampleTemplates) record["sampleTemplates"] = *settings.sampleTemplates;
  return record;
}

Outcome<ExportFormatPreset> preset_from_json(const Json& record) {
  RecordReader read(record);
  ExportFormatPreset preset;
  preset.id = read.text("id");
  preset.name = read.text("name");
  preset.extension = read.text("extension");
  preset.dpi = read.u32("dpi");
  preset.sizeMode = read.text("sizeMode");
  if (const Json* size = read.optional_object("customSize")) {
    RecordReader read_size(*size);
    CustomSize custom;
    custom.width = read_size.u32("width");
    custom.height = read_size.u32("height");
    custom.fit = read_size.text("fit");
    // Hands the inner reader's error to the outer one, whose check at the end then rejects the
    // whole preset, including the partly filled `custom`.
    if (!read_size.ok()) read.fail("in `customSize`: " + read_size.error());
    preset.customSize = custom;
  }
  preset.compression = read.text_or("compression", "none");
  preset.pastingMode = read.text_or("pastingMode", "contentFit");
  preset.alignment = read.text_or("alignment", "center");
  preset.alignmentOverride = read.optional_boolean("alignmentOverride");
  preset.dpiOverride = read.optional_boolean("dpiOverride");
  if (!read.ok()) return Failure{read.error()};
  return preset;
}

// Strict: the first bad entry fails the whole list. The message counts from 1, so a fault at index
// 0 is reported as "preset 1: ...".
Outcome<std::vector<ExportFormatPreset>> presets_from_json(const Json& list) {
  if (!list.is_array()) return Failure{"invalid type: expected a list of presets"};
  std::vector<ExportFormatPreset> presets;
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto preset = preset_from_json(list[i]);
    if (!preset) return Failure{"preset " + std::to_string(i + 1) + ": " + preset.error()};
    presets.push_back(std::move(preset.value()));
  }
  return presets;
}

Json to_json(const ExportFormatPreset& preset) {
  Json record = Json::object();
  record["id"] = preset.id;
  record["name"] = preset.name;
  record["extension"] = preset.extension;
  record["dpi"] = preset.dpi;
  record["sizeMode"] = preset.sizeMode;
  if (preset.customSize) {
    Json size = Json::object();
    size["width"] = preset.customSize->width;
    size["height"] = preset.customSize->height;
    size["fit"] = preset.customSize->fit;
    record["customSize"] = std::move(size);
  } else {
    record["customSize"] = nullptr;
  }
  record["compression"] = preset.compression;
  record["pastingMode"] = preset.pastingMode;
  record["alignment"] = preset.alignment;
  // An unset override is left out, not written as false, because `preset_from_json` keeps the two
  // apart.
  if (preset.alignmentOverride) record["alignmentOverride"] = *preset.alignmentOverride;
  if (preset.dpiOverride) record["dpiOverride"] = *preset.dpiOverride;
  return record;
}

Json to_json(const std::vector<ExportFormatPreset>& presets) {
  Json list = Json::array();
  for (const auto& preset : presets) list.push_back(to_json(preset));
  return list;
}

Outcome<std::optional<QuillmereSettings>> read_settings_file(const fs::path& app_data) {
  auto parsed = read_json_file(settings_file(app_data));
  if (!parsed) return Failure{parsed.error()};
  if (!parsed.value()) return std::optional<QuillmereSettings>{};
  auto settings = settings_from_json(*parsed.value());
  if (!settings) return Failure{settings.error()};
  return std::optional<QuillmereSettings>(std::move(settings.value()));
}

Outcome<void> write_settings_file(const fs::path& app_data, const QuillmereSettings& settings) {
  return write_json_document(settings_file(app_data), to_json(settings));
}

fs::path default_library_root(const fs::path& app_data) {
  return app_data / "Library";
}

// Migrates a record below version 2, for example one without a version (0): the old library root
// is dropped in favour of the default library, and the other fields are kept. A record of version
// 2 or higher is returned unchanged. A missing file is passed on as empty, and no settings file is
// created for it.
Outcome<std::optional<QuillmereSettings>> read_settings(const fs::path& app_data) {
  auto stored = read_settings_file(app_data);
  if (!stored || !stored.value()) return stored;
  QuillmereSettings settings = std::move(*stored.value());
  if (settings.settingsVersion >= kCurrentSettingsVersion) return std::optional<QuillmereSettings>(settings);

  const fs::path library = default_library_root(app_data);
  settings.libraryRoot = path_text(library);
  settings.settingsVersion = kCurrentSettingsVersion;
  // The folders come before the file: if they cannot be made, the old version number stays on disk
  // and the next read tries the migration again.
  if (auto made = create_library_folders(library); !made) return Failure{made.error()};
  if (auto written = write_settings_file(app_data, settings); !written) return Failure{written.error()};
  return std::optional<QuillmereSettings>(settings);
}

// The steps run in order and the first failure ends the call, so the settings file is replaced
// only after the folders and output roots are dealt with; earlier steps are not undone.
// `settingsVersion` is stored as given, so a caller that leaves it at 0 loses its `libraryRoot` to
// the migration on the next `read_settings`.
Outcome<void> write_settings(const fs::path& app_data, const QuillmereSettings& settings) {
  // The trimmed text serves only to create the folders; the record keeps the root as it was given.
  const std::string library = trim_white_space(settings.libraryRoot);
  if (!library.empty()) {
    if (auto made = create_library_folders(library); !made) return made;
  }
  // Reads without migrating, since `read_settings` could rewrite the file here. An existing file
  // that cannot be parsed makes the save fail instead of being overwritten.
  auto current = read_settings_file(app_data);
  if (!current) return Failure{current.error()};
  // Files rendered into the previous output folder stay listed.
  if (current.value()) {
    // Has to happen before the write below, which replaces the record that holds the previous
    // output root.
    if (auto kept = remember_generated_root(app_data, current.value()->outputRoot); !kept) return kept;
  }
  if (auto kept = remember_generated_root(app_data, settings.outputRoot); !kept) return kept;
  return write_settings_file(app_data, settings);
}

Outcome<std::string> prepare_default_library_root(const fs::path& app_data) {
  const fs::path library = default_library_root(app_data);
  if (auto made = create_library_folders(library); !made) return Failure{made.error()};
  return path_text(library);
}

// No settings file gives the default library path without creating it. With settings, the root is
// trimmed: " /a " gives "/a", and blanks alone give an empty optional.
Outcome<std::optional<fs::path>> resolve_current_library_root(const fs::path& app_data) {
  auto settings = read_settings(app_data);
  if (!settings) return Failure{settings.error()};
  if (!settings.value()) return std::optional<fs::path>(default_library_root(app_data));
  const std::string root = trim_white_space(settings.value()->libraryRoot);
  if (root.empty()) return std::optional<fs::path>{};
  return std::optional<fs::path>(root);
}

// One unusable entry fails the whole read; `read_export_formats_raw` skips the preset checks for
// callers that repair the list themselves.
Outcome<std::optional<std::vector<ExportFormatPreset>>> read_export_formats(const fs::path& app_data) {
  auto parsed = read_json_file(presets_file(app_data));
  if (!parsed) return Failure{parsed.error()};
  if (!parsed.value()) return std::optional<std::vector<ExportFormatPreset>>{};
  auto presets = presets_from_json(*parsed.value());
  if (!presets) return Failure{presets.error()};
  return std::optional<std::vector<ExportFormatPreset>>(std::move(presets.value()));
}

Outcome<Json> read_export_formats_raw(const fs::path& app_data) {
  auto parsed = read_json_file(presets_file(app_data));
  if (!parsed) return Failure{parsed.error()};
  // A file that holds a JSON null gives the same result as no file.
  return parsed.value() ? std::move(*parsed.value()) : Json(nullptr);
}

Outcome<std::optional<std::string>> write_export_formats(const fs::path& app_data,
                                                         const std::vector<ExportFormatPreset>& presets) {
  const fs::path file = presets_file(app_data);
  const auto now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // Runs before the write, which would otherwise replace the unparsable content. If it fails, the
  // new list is not written and the file's content is not overwritten.
  auto kept = set_aside_unparsable_json(file, now);
  if (!kept) return Failure{kept.error()};
  if (auto written = write_json_document(file, to_json(presets)); !written) return Failure{written.error()};
  if (kept.value()) return std::optional<std::string>(set_aside_note(file, *kept.value()));
  return std::optional<std::string>{};
}

}  // namespace quillmere

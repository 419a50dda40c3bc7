#include "cli/app_settings.hpp"

#include "core/fs_paths.hpp"
#include "core/text.hpp"

namespace quillmere::cli {
namespace {

// The record's field behind each key.
std::string field_of(const std::string& key) {
  return key.substr(4);
}

}  // namespace

const std::vector<std::string>& app_setting_keys() {
  static const std::vector<std::string> keys = {"app.libraryRoot", "app.outputRoot", "app.defaultExportFormatId",
                                                "app.exportDpi", "app.sampleTemplates"};
  return keys;
}

bool is_app_setting(const std::string& key) {
  for (const std::string& known : app_setting_keys())
    if (known == key) return true;
  return false;
}

Json app_setting_value(const Json& settings, const std::string& key) {
  const std::string field = field_of(key);
  // Shown samples on a first start unless turned off.
  if (key == "app.sampleTemplates")
    return settings.is_object() && settings.contains(field) ? settings[field] : Json(true);
  return settings.is_object() && settings.contains(field) ? settings[field] : Json(nullptr);
}

CliOutcome<Json> change_app_setting(Json settings, const std::string& key, const std::optional<std::string>& value,
                                    const std::vector<ExportFormatPreset>& presets,
                                    const std::filesystem::path& working_folder) {
  const std::string field = field_of(key);
  if (key == "app.sampleTemplates") {
    if (!value) {
      settings.erase(field);
      return settings;
    }
    const std::string text = trim_white_space(*value);
    if (text != "true" && text != "false")
      return invalid_args("app.sampleTemplates must be true or false, not '" + *value + "'");
    settings[field] = text == "true";
    return settings;
  }
  if (key == "app.exportDpi") {
    if (!value) {
      settings[field] = 72;
      return settings;
    }
    const std::string text = trim_white_space(*value);
    const bool digits = !text.empty() && text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos;
    const int dpi = digits ? std::stoi(text) : 0;
    if (dpi < 1 || dpi > 2400)
      return invalid_args("app.exportDpi must be a whole number from 1 to 2400, not '" + *value + "'");
    settings[field] = dpi;
    return settings;
  }
  if (key == "app.defaultExportFormatId") {
    if (!value) {
      settings[field] = "";
      return settings;
    }
    const std::string wanted = trim_white_space(*value);
    for (const ExportFormatPreset& preset : presets)
      if (preset.id == wanted) {
        settings[field] = preset.id;
        return settings;
      }
    for (const ExportFormatPreset& preset : presets)
      if (unicode_lower(trim_white_space(preset.name)) == unicode_lower(wanted)) {
        settings[field] = preset.id;
        return settings;
      }
    return invalid_args("Export format \"" + wanted + "\" was not found (see quillmere formats list)");
  }
  // A folder.
  if (!value || is_blank(*value)) {
    settings[field] = "";
    return settings;
  }
  const std::filesystem::path folder(trim_white_space(*value));
  settings[field] = (folder.is_absolute() ? folder : working_folder / folder).lexically_normal().string();
  return settings;
}

}  // namespace quillmere::cli

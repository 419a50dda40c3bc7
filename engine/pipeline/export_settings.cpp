/*
 * Turns a preset's JSON record into export and placement settings, testing each field's type
 * before reading it, so one mistyped field falls back without disturbing the others.
 */
#include "engine/pipeline/export_settings.hpp"

namespace quillmere::engine {
namespace {

// Passes any string on as it stands, even an empty or unknown one; the fallback covers only a
// missing key or another type.
std::string text(const psd::Json& record, const char* key, const char* fallback) {
  const auto found = record.find(key);
  return found != record.end() && found->is_string() ? found->get<std::string>() : fallback;
}

}  // namespace

ExportSettings export_settings_from_preset(const psd::Json& preset) {
  ExportSettings settings;
  if (!preset.is_object()) return settings;
  ExportFormat& format = settings.format;
  format.extension = text(preset, "extension", "png");
  if (const auto dpi = preset.find("dpi"); dpi != preset.end() && dpi->is_number()) format.dpi = dpi->get<double>();
  format.sizeMode = text(preset, "sizeMode", "mockup-original");
  if (const auto size = preset.find("customSize"); size != preset.end() && size->is_object()) {
    const auto whole = [&](const char* key) {
      const auto found = size->find(key);
      return found != size->end() && found->is_number() ? found->get<int>() : 0;
    };
    // Any object sets a custom size, whatever sizeMode says: {"width": 800} gives width 800,
    // height 0 and "contain".
    format.customSize = ExportFormat::CustomSize{whole("width"), whole("height"), text(*size, "fit", "contain")};
  }
  format.compression = text(preset, "compression", "none");
  settings.placement.pastingMode = text(preset, "pastingMode", "contentFit");
  settings.placement.alignment = text(preset, "alignment", "center");
  if (const auto override = preset.find("alignmentOverride"); override != preset.end() && override->is_boolean())
    settings.placement.alignmentOverride = override->get<bool>();
  return settings;
}

}  // namespace quillmere::engine

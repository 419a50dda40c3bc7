/*
 * Joins the settings store to the normalising rules, so that callers get records with defaults
 * filled in and numeric fields in range. Loading starts from the stored record or, without one,
 * prepares the default library first and builds the record from the defaults. Saving normalises
 * before it writes. A failure from the store ends the call and is passed on.
 */
#include "core/settings/settings_loading.hpp"

#include "core/settings/export_presets.hpp"
#include "core/settings/settings_rules.hpp"

namespace quillmere {
namespace {

// A record written from the interface is in the current layout; one saved
// without a version would lose its library root to the migration on the
// next read.
Json with_current_version(Json record) {
  const auto version = record.find("settingsVersion");
  // The type test comes before the read, so a version that is text or negative is replaced without
  // being converted. A higher version is kept.
  if (version == record.end() || !version->is_number_unsigned() ||
      version->get<std::uint64_t>() < kCurrentSettingsVersion)
    record["settingsVersion"] = kCurrentSettingsVersion;
  return record;
}

}  // namespace

Outcome<Json> load_normalized_settings(const std::filesystem::path& app_data, unsigned cores) {
  auto stored = read_settings(app_data);
  if (!stored) return Failure{stored.error()};
  if (stored.value()) return normalize_settings_record(to_json(*stored.value()), "", cores);
  auto library = prepare_default_library_root(app_data);
  if (!library) return Failure{library.error()};
  return with_current_version(normalize_settings_record(nullptr, library.value(), cores));
}

Outcome<Json> save_normalized_settings(const std::filesystem::path& app_data, const Json& given, unsigned cores) {
  Json record = with_current_version(normalize_settings_record(given, "", cores));
  // The conversion comes before the write, so a record it refuses leaves the stored settings as
  // they were.
  auto settings = settings_from_json(record);
  if (!settings) return Failure{settings.error()};
  if (auto written = write_settings(app_data, settings.value()); !written) return Failure{written.error()};
  return record;
}

Outcome<std::vector<ExportFormatPreset>> load_effective_presets(const std::filesystem::path& app_data) {
  auto stored = read_export_formats_raw(app_data);
  if (!stored) return Failure{stored.error()};
  return effective_export_presets(stored.value());
}

}  // namespace quillmere

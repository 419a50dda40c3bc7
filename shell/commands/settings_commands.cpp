#include "shell/commands/settings_commands.hpp"

#include <algorithm>

#include "core/fs_paths.hpp"
#include "core/hardware_threads.hpp"
#include "core/settings/export_presets.hpp"
#include "core/settings/settings_rules.hpp"
#include "core/settings_store.hpp"
#include "shell/command_args.hpp"
#include "shell/commands/command_results.hpp"

namespace quillmere::shell {
namespace {

using namespace results;

std::optional<std::string> check_settings(const Json& value) {
  auto settings = settings_from_json(value);
  if (!settings) return settings.error();
  return std::nullopt;
}

Outcome<std::vector<ExportFormatPreset>> load_effective_presets(const fs::path& app_data) {
  auto stored = read_export_formats_raw(app_data);
  if (!stored) return Failure{stored.error()};
  return effective_export_presets(stored.value());
}

// The stored record normalised; without one, the defaults in the default
// library, whose folders are created then.
Result load_settings(const fs::path& app_data) {
  auto stored = read_settings(app_data);
  if (!stored) return Failure{stored.error()};
  if (stored.value()) return json(normalize_settings_record(to_json(*stored.value()), "", hardware_threads()));
  auto library = prepare_default_library_root(app_data);
  if (!library) return Failure{library.error()};
  return json(normalize_settings_record(nullptr, library.value(), hardware_threads()));
}

Result save_settings(const fs::path& app_data, const Json& given) {
  Json record = normalize_settings_record(given, "", hardware_threads());
  auto settings = settings_from_json(record);
  if (!settings) return Failure{settings.error()};
  if (auto written = write_settings(app_data, settings.value()); !written) return Failure{written.error()};
  return json(std::move(record));
}

Result save_export_preset(const fs::path& app_data, const Json& given) {
  if (const std::string problems = validate_export_preset(given); !problems.empty()) return Failure{problems};
  std::optional<ExportFormatPreset> preset = normalize_export_preset(given);
  if (!preset) return Failure{"Preset id is required"};  // unreachable after validation
  auto presets = load_effective_presets(app_data);
  if (!presets) return Failure{presets.error()};
  std::vector<ExportFormatPreset>& list = presets.value();
  auto same_id = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.id == preset->id; });
  if (same_id != list.end()) {
    *same_id = std::move(*preset);
  } else {
    list.push_back(std::move(*preset));
  }
  if (auto written = write_export_formats(app_data, list); !written) return Failure{written.error()};
  return json(to_json(list));
}

}  // namespace

void register_settings_commands(CommandRegistry& registry) {
  registry.add({"load_settings", {}, RunOn::CommandThread, [](const CommandArgs&) {
                  return with_app_data([](const fs::path& app_data) { return load_settings(app_data); });
                }});
  registry.add({"save_settings",
                {{"settings", ArgType::Object, check_settings}},
                RunOn::CommandThread,
                [](const CommandArgs& args) {
                  return with_app_data(
                      [&](const fs::path& app_data) { return save_settings(app_data, args.value("settings")); });
                }});
  registry.add({"load_export_presets", {}, RunOn::CommandThread, [](const CommandArgs&) {
                  return with_app_data([](const fs::path& app_data) -> Result {
                    auto presets = load_effective_presets(app_data);
                    if (!presets) return Failure{presets.error()};
                    return json(to_json(presets.value()));
                  });
                }});
  registry.add({"save_export_preset", {{"preset", ArgType::Object}}, RunOn::CommandThread, [](const CommandArgs& args) {
                  return with_app_data(
                      [&](const fs::path& app_data) { return save_export_preset(app_data, args.value("preset")); });
                }});
}

}  // namespace quillmere::shell

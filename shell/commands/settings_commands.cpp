/*
 * Serves settings and export presets in their normalised form, with defaults filled in and values
 * brought into range by the core functions. Loading and saving settings both pass the machine's
 * thread count, since the render concurrency is limited by it. Saving one preset merges it into
 * the effective list, stores that whole list and returns it, so the caller needs no second load.
 */
#include "shell/commands/settings_commands.hpp"

#include <algorithm>

#include "core/fs_paths.hpp"
#include "core/hardware_threads.hpp"
#include "core/settings/export_presets.hpp"
#include "core/settings/settings_loading.hpp"
#include "core/settings/settings_rules.hpp"
#include "core/settings_store.hpp"
#include "shell/command_args.hpp"
#include "shell/commands/command_results.hpp"
#include "shell/commands/record_checks.hpp"

namespace quillmere::shell {
namespace {

using namespace results;

// Replaces the preset with the same id in place, or appends a new one. With three built-ins and
// nothing stored, saving id "big" writes four presets; saving "big" again still leaves four.
Result save_export_preset(const fs::path& app_data, const Json& given) {
  // An empty string means no problems; otherwise the text names all those found.
  if (const std::string problems = validate_export_preset(given); !problems.empty()) return Failure{problems};
  std::optional<ExportFormatPreset> preset = normalize_export_preset(given);
  if (!preset) return Failure{"Preset id is required"};  // unreachable after validation
  // Starts from the effective list, so the first save writes the built-ins to the file along with
  // the new preset.
  auto presets = load_effective_presets(app_data);
  if (!presets) return Failure{presets.error()};
  std::vector<ExportFormatPreset>& list = presets.value();
  auto same_id = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.id == preset->id; });
  if (same_id != list.end()) {
    *same_id = std::move(*preset);
  } else {
    list.push_back(std::move(*preset));
  }
  // A failed write returns here, so the caller never receives a list that was not stored.
  if (auto written = write_export_formats(app_data, list); !written) return Failure{written.error()};
  return json(to_json(list));
}

}  // namespace

void register_settings_commands(CommandRegistry& registry) {
  registry.add({"load_settings", {}, RunOn::CommandThread, [](const CommandArgs&) {
                  return with_app_data([](const fs::path& app_data) {
                    return json_or_failure(load_normalized_settings(app_data, hardware_threads()));
                  });
                }});
  registry.add({"save_settings",
                {{"settings", ArgType::Object, checks::settings_record}},
                RunOn::CommandThread,
                [](const CommandArgs& args) {
                  return with_app_data([&](const fs::path& app_data) {
                    // The raw record is passed on, not the parsed one, so that fields the settings
                    // type doesn't know can still be handed back in the reply.
                    return json_or_failure(
                        save_normalized_settings(app_data, args.value("settings"), hardware_threads()));
                  });
                }});
  registry.add({"load_export_presets", {}, RunOn::CommandThread, [](const CommandArgs&) {
                  return with_app_data([](const fs::path& app_data) -> Result {
                    auto presets = load_effective_presets(app_data);
                    if (!presets) return Failure{presets.error()};
                    return json(to_json(presets.value()));
                  });
                }});
  // Has no argument check: a bad preset is refused in the body and so answers as a failed command,
  // not as a bad request.
  registry.add({"save_export_preset", {{"preset", ArgType::Object}}, RunOn::CommandThread, [](const CommandArgs& args) {
                  return with_app_data(
                      [&](const fs::path& app_data) { return save_export_preset(app_data, args.value("preset")); });
                }});
}

}  // namespace quillmere::shell

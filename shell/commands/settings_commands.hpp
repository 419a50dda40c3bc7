#pragma once

#include "shell/command_registry.hpp"

namespace quillmere::shell {

// The settings and export presets in the form the application works with:
// load_settings, save_settings, load_export_presets, save_export_preset.
void register_settings_commands(CommandRegistry& registry);

}  // namespace quillmere::shell

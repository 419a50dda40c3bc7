#pragma once

#include "shell/command_registry.hpp"
#include "shell/shell_services.hpp"

namespace quillmere::shell {

// Settings and presets, library listings and file reads, rendered-file
// writing and the generated-files registry.
void register_library_commands(CommandRegistry& registry, ShellServices& services);

// Import, edits and collections.
void register_library_change_commands(CommandRegistry& registry);

// Scan and thumbnail caches, and handing a PSD once to an outside editor.
void register_cache_and_share_commands(CommandRegistry& registry, ShellServices& services);

}  // namespace quillmere::shell

#pragma once

#include "shell/command_registry.hpp"
#include "shell/shell_services.hpp"

namespace quillmere::shell {

// Settings and presets, library listings and file reads, rendered-file
// writing and the generated-files registry.
void register_library_commands(CommandRegistry& registry, ShellServices& services);

}  // namespace quillmere::shell

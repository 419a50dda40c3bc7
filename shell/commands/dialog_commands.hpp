#pragma once

#include "shell/command_registry.hpp"
#include "shell/shell_services.hpp"

namespace quillmere::shell {

// show_open_dialog {window, title, directory, multiple, filters} → the
// chosen absolute paths ([] when cancelled);
// show_save_dialog {window, title, defaultPath, filters} → the chosen path
// or null. Both answer once the person has chosen, without holding the
// command thread; without an application window they fail with
// kNoFileDialogs.
void register_dialog_commands(CommandRegistry& registry, ShellServices& services);

}  // namespace quillmere::shell

#pragma once

#include "shell/command_registry.hpp"
#include "shell/shell_services.hpp"

namespace quillmere::shell {

// open_url, open_path, reveal_path, append_debug_log,
// detect_render_concurrency.
void register_shell_commands(CommandRegistry& registry, ShellServices& services);

// close_automation_window, open_main_window_from_popup.
void register_window_commands(CommandRegistry& registry, ShellServices& services);

// Every command of the application.
void register_all_commands(CommandRegistry& registry, ShellServices& services);

}  // namespace quillmere::shell

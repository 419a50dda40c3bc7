#pragma once

#include "shell/command_registry.hpp"

namespace quillmere::shell {

// The right-click actions of the file manager: get_explorer_integration_status,
// install_explorer_integration and uninstall_explorer_integration, each
// answering with the status. All run at once.
void register_integration_commands(CommandRegistry& registry);

}  // namespace quillmere::shell

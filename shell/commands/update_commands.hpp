#pragma once

#include "shell/command_registry.hpp"

namespace quillmere::shell {

// The updater: check_for_update (null, or {version, date, notes} of a newer
// release), install_update (downloads the newer release, verifies its
// signature, installs it beside the running program; null) and
// restart_application (starts the program afresh in place; null).
void register_update_commands(CommandRegistry& registry);

}  // namespace quillmere::shell

#pragma once

#include "shell/command_registry.hpp"
#include "shell/shell_services.hpp"

namespace quillmere::shell {

// The commands that hand the launch queues to the windows, all run at once:
//   take_automation_jobs            → the queued job requests, queue left empty
//   take_pending_open_paths         → the queued paths to open, queue left empty
//   resolve_automation_input_paths  (paths, recursive, kind "designs" or
//                                    "library") → the resolved image files
void register_launch_commands(CommandRegistry& registry, ShellServices& services);

}  // namespace quillmere::shell

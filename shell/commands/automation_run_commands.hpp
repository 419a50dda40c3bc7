#pragma once

#include "shell/command_registry.hpp"
#include "shell/shell_services.hpp"

namespace quillmere::shell {

// The automation runner's job list for the automation window:
//   get_automation_jobs     {} → {"jobs": [...], "cancelling": bool}; the
//                           same record goes out as "automation-jobs-changed"
//                           whenever it changes
//   cancel_automation_jobs  {} → null: cancels the running job and ends the
//                           pending ones
void register_automation_run_commands(CommandRegistry& registry, ShellServices& services);

}  // namespace quillmere::shell

#pragma once

#include "shell/command_registry.hpp"

namespace quillmere::shell {

// The files shared with the command-line tool: append_automation_progress,
// finish_automation_job, is_automation_job_cancelled,
// read_automation_settings, write_automation_settings,
// get_automation_file_locations and read_cli_docs. All run at once.
void register_automation_file_commands(CommandRegistry& registry);

}  // namespace quillmere::shell

#pragma once

#include "shell/command_registry.hpp"
#include "shell/shell_services.hpp"

namespace quillmere::shell {

// Staged render batches of a window: start (events "render-batch-items",
// "-stage", "-progress", "-preview", "-write-start", "-written",
// "-item-failed", "-finished"), pause, resume, cancel, drop an item,
// release previews.
void register_batch_commands(CommandRegistry& registry, ShellServices& services);

}  // namespace quillmere::shell

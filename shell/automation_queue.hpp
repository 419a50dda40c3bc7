#pragma once

#include <string>
#include <vector>

#include "shell/shell_services.hpp"

namespace quillmere::shell {

// Appends job requests, tells every window ("automation-jobs-updated") and
// has the automation runner take them. The event goes out after the queue's
// lock is released; an empty list queues nothing and sends nothing.
void queue_jobs(ShellServices& services, std::vector<AutomationJobRequest> jobs);

// Appends paths to import and tells every window ("launch-open-paths").
void queue_open_paths(ShellServices& services, std::vector<std::string> paths);

}  // namespace quillmere::shell

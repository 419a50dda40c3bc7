#pragma once

#include "core/outcome.hpp"
#include "shell/launch_request.hpp"
#include "shell/shell_services.hpp"

namespace quillmere::shell {

// The setup step, run once on the command thread before any other work:
// queues the request's jobs and ensures the automation window, queues its
// open paths, and ensures the main window unless the request holds only
// jobs. A window that cannot be created fails the setup with its text.
Outcome<void> run_setup(const LaunchRequest& request, ShellServices& services);

}  // namespace quillmere::shell

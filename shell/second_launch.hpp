#pragma once

#include <string>
#include <vector>

#include "shell/shell_services.hpp"

namespace quillmere::shell {

// What the running instance does with a command line forwarded by a second
// launch (program path first): reads it as at start-up, writes
// "single-instance.forwarded" to the debug log, then on the user-interface
// thread queues its jobs and ensures the automation window, queues its paths
// to open, and ensures the main window when there is no job or there are
// paths to open, so the window asked for comes to the front. A window that
// cannot be made is logged ("single-instance.window-error") and the rest
// still runs; a stopped user-interface thread is logged
// ("single-instance.main-thread-error").
void handle_second_instance(ShellServices& services, const std::vector<std::string>& args);

}  // namespace quillmere::shell

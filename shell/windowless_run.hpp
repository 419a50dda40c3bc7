#pragma once

#include <filesystem>
#include <optional>

#include "shell/launch_request.hpp"
#include "shell/start_mode.hpp"

namespace quillmere::shell {

// Runs the application without windows (Serve or HeadlessJobs) and returns
// the exit status. The command thread is a dedicated thread. After setup,
// serve mode prints "Quillmere is serving at <launch link>" and waits for
// SIGINT or SIGTERM; headless job mode runs the queued jobs and ends when
// they are done, or earlier on SIGINT or SIGTERM. A stop signal ends with 0.
// With a single-instance socket, second launches are served there once
// setup has been posted.
int run_without_windows(StartMode mode, const LaunchRequest& request,
                        const std::optional<std::filesystem::path>& single_instance_socket = std::nullopt);

}  // namespace quillmere::shell

#include "shell/startup_setup.hpp"

#include "shell/automation_queue.hpp"
#include "shell/windows/window_spec.hpp"

namespace quillmere::shell {

Outcome<void> run_setup(const LaunchRequest& request, ShellServices& services) {
  if (!request.jobs.empty()) {
    // Queued before the window loads, so its first drain finds them.
    queue_jobs(services, request.jobs);
    if (auto shown = services.windows.ensure(kAutomationWindow); !shown) return shown;
  }
  if (!request.open_paths.empty()) queue_open_paths(services, request.open_paths);
  if (!holds_only_jobs(request)) {
    if (auto shown = services.windows.ensure(kMainWindow); !shown) return shown;
  }
  return {};
}

}  // namespace quillmere::shell

#include "shell/startup_setup.hpp"

#include "shell/automation_queue.hpp"
#include "shell/windows/window_spec.hpp"

namespace quillmere::shell {

Outcome<void> run_setup(const LaunchRequest& request, ShellServices& services) {
  const bool has_jobs = !request.jobs.empty();
  const bool has_paths = !request.open_paths.empty();
  if (has_jobs) {
    // Queued before the window loads, so its first drain finds them.
    queue_jobs(services, request.jobs);
    if (auto shown = services.windows.ensure(kAutomationWindow); !shown) return shown;
  }
  if (has_paths) queue_open_paths(services, request.open_paths);
  if (!has_jobs || has_paths) {
    if (auto shown = services.windows.ensure(kMainWindow); !shown) return shown;
  }
  return {};
}

}  // namespace quillmere::shell

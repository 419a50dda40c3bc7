/*
 * Carries out a forwarded command line in the running instance. The parsing and the log record
 * happen on the calling thread; the queues and windows are touched only in a task posted to the
 * command thread.
 */
#include "shell/second_launch.hpp"

#include "core/debug_log.hpp"
#include "shell/automation_queue.hpp"
#include "shell/launch_request.hpp"
#include "shell/windows/window_spec.hpp"

namespace quillmere::shell {
namespace {

void ensure_logged(ShellServices& services, std::string_view label) {
  if (auto shown = services.windows.ensure(label); !shown)
    (void)append_debug_log("single-instance.window-error",
                           Json{{"window", std::string(label)}, {"error", shown.error()}});
}

}  // namespace

void handle_second_instance(ShellServices& services, const std::vector<std::string>& args) {
  LaunchRequest request = parse_launch_request(args, 1);
  // A bare launch wants the main window, a job alone does not, and a job with one path wants both
  // windows.
  const bool wants_main = request.jobs.empty() || !request.open_paths.empty();
  Json payload = Json::object();
  payload["args"] = args;
  payload["automationWindow"] = !request.jobs.empty();
  payload["mainWindow"] = wants_main;
  // Counted now, since the task below moves the request away.
  payload["jobs"] = request.jobs.size();
  payload["openPaths"] = request.open_paths.size();
  (void)append_debug_log("single-instance.forwarded", payload);

  const bool posted = services.command_thread.post([&services, request = std::move(request), wants_main]() mutable {
    if (!request.jobs.empty()) {
      // Queued before the window is ensured, so a window that fails cannot keep the jobs out.
      queue_jobs(services, std::move(request.jobs));
      ensure_logged(services, kAutomationWindow);
    }
    if (!request.open_paths.empty()) queue_open_paths(services, std::move(request.open_paths));
    if (wants_main) ensure_logged(services, kMainWindow);
  });
  if (!posted)
    (void)append_debug_log("single-instance.main-thread-error",
                           Json{{"error", "the user-interface thread has stopped"}});
}

}  // namespace quillmere::shell

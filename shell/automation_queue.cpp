/*
 * Appends to the pending queue before announcing, so a window that reacts to the event can find
 * the new entries; when the append returns false, nothing is announced.
 */
#include "shell/automation_queue.hpp"

namespace quillmere::shell {

void queue_jobs(ShellServices& services, std::vector<AutomationJobRequest> jobs) {
  if (!services.pending.append_jobs(std::move(jobs))) return;
  services.events.emit_all("automation-jobs-updated", nullptr);
  services.automation.drain();
}

void queue_open_paths(ShellServices& services, std::vector<std::string> paths) {
  if (services.pending.append_open_paths(std::move(paths))) services.events.emit_all("launch-open-paths", nullptr);
}

}  // namespace quillmere::shell

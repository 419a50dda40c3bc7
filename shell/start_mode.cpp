/*
 * Picks the run mode by asking about --serve, then the display, then the launch's contents; the
 * first match decides.
 */
#include "shell/start_mode.hpp"

namespace quillmere::shell {

StartMode choose_start_mode(const DesktopOptions& options, const LaunchRequest& request, bool display_present) {
  if (options.serve) return StartMode::Serve;
  if (display_present && !options.headless) return StartMode::Windowed;
  return holds_only_jobs(request) ? StartMode::HeadlessJobs : StartMode::Serve;
}

}  // namespace quillmere::shell

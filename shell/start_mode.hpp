#pragma once

#include "shell/launch_request.hpp"

namespace quillmere::shell {

// How the process runs. Every mode shares one wiring (DesktopWiring); they
// differ in the command thread, the window host, how the process waits to
// end and what it prints.
enum class StartMode {
  Windowed,      // GTK windows; ends when the last window closes or on SIGINT/SIGTERM
  Serve,         // no window: serves the pages to a browser until SIGINT/SIGTERM
  HeadlessJobs,  // no window: runs the launch's jobs and ends when none is left
};

// --serve always serves. With a display and without --headless the windows
// open (a launch with jobs shows the automation window). Otherwise a launch
// that holds only jobs runs them headless and anything else serves, so that
// `--headless` alone keeps serving.
StartMode choose_start_mode(const DesktopOptions& options, const LaunchRequest& request, bool display_present);

}  // namespace quillmere::shell

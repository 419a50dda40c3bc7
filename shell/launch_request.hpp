#pragma once

#include <string>
#include <vector>

#include "core/automation_job_request.hpp"

namespace quillmere::shell {

// What a command line asks of the application: jobs for the automation
// window and paths for the main window to import.
struct LaunchRequest {
  std::vector<AutomationJobRequest> jobs;
  std::vector<std::string> open_paths;
};

// Jobs and nothing else: such a launch needs no main window.
bool holds_only_jobs(const LaunchRequest& request);

// The desktop program's own switches, taken off the command line before the
// rest is read as a launch request.
struct DesktopOptions {
  bool serve = false;                    // --serve: no window; print the page address
  bool headless = false;                 // --headless: no window, for jobs on a server
  std::vector<std::string> launch_args;  // everything else, in order
};

DesktopOptions parse_desktop_options(int argc, char** argv);

// Reads the launch arguments into a request. The automation arguments
// ("--open", "--run-job", "--run-collection", "--add-to-library") are read
// by the launch-request parser when it lands; until then a command line
// asks for nothing beyond the main window.
LaunchRequest parse_launch_request(const std::vector<std::string>& launch_args);

}  // namespace quillmere::shell

#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/automation_job_request.hpp"
#include "core/outcome.hpp"

namespace quillmere::shell {

// What a command line asks of the application: jobs for the automation
// window and paths for the main window to import.
struct LaunchRequest {
  std::vector<AutomationJobRequest> jobs;
  std::vector<std::string> open_paths;
};

// Jobs and nothing else: such a launch needs no main window.
bool holds_only_jobs(const LaunchRequest& request);

// The desktop program's own switches. They are not launch arguments: the
// launch parser passes over them like any other argument it does not know.
struct DesktopOptions {
  bool serve = false;             // --serve: no window; print the page address
  bool headless = false;          // --headless: no window, for jobs on a server
  std::vector<std::string> args;  // the whole command line, program path first
};

DesktopOptions parse_desktop_options(int argc, char** argv);

// Reads a command line after its first `skip` arguments (1 for the program
// path) into open paths and jobs (launch::parse_launch_args), and builds the
// jobs' requests at once: job files are read, inputs resolved, failures kept
// as error requests (launch::build_job_requests).
LaunchRequest parse_launch_request(const std::vector<std::string>& args, std::size_t skip);

// The request of the job file at a path, or the text of why it cannot be
// read. The job-file reader plugs in here; until it does every job file is
// refused as unreadable.
Outcome<AutomationJobRequest> read_job_request(const std::string& job_file);

}  // namespace quillmere::shell

/*
 * Turns a command line into desktop switches, job requests and paths to open. parse_launch_request
 * lets the launch parser split the arguments, then has each job file read through
 * read_job_request, which also resolves the inputs the job names.
 */
#include "shell/launch_request.hpp"

#include "core/automation/job_file.hpp"
#include "core/automation/job_request.hpp"
#include "core/launch/input_paths.hpp"

#include "core/launch/job_requests.hpp"
#include "core/launch/launch_args.hpp"

namespace quillmere::shell {

bool holds_only_jobs(const LaunchRequest& request) {
  return !request.jobs.empty() && request.open_paths.empty();
}

DesktopOptions parse_desktop_options(int argc, char** argv) {
  DesktopOptions options;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // Index 0 is the program path and sets no switch, but it still goes into args, so a later skip
    // of 1 drops exactly that entry.
    if (i > 0 && arg == "--serve") options.serve = true;
    if (i > 0 && arg == "--headless") options.headless = true;
    options.args.push_back(arg);
  }
  return options;
}

LaunchRequest parse_launch_request(const std::vector<std::string>& args, std::size_t skip) {
  launch::LaunchArgs parsed = launch::parse_launch_args(args, skip);
  // Braces evaluate left to right: the jobs are built before open_paths is moved out.
  return LaunchRequest{launch::build_job_requests(parsed.jobs, read_job_request), std::move(parsed.open_paths)};
}

Outcome<AutomationJobRequest> read_job_request(const std::string& job_file) {
  auto job = automation::read_job_file(job_file);
  if (!job) return Failure{job.error()};
  // Render inputs: every design image inside them, folders recursively.
  return automation::request_from_job_file(job.value(), [](const std::vector<std::string>& paths) {
    return launch::resolve_input_paths(paths, /*recursive=*/true, /*library=*/false);
  });
}

}  // namespace quillmere::shell

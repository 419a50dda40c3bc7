#include "shell/launch_request.hpp"

namespace quillmere::shell {

bool holds_only_jobs(const LaunchRequest& request) {
  return !request.jobs.empty() && request.open_paths.empty();
}

DesktopOptions parse_desktop_options(int argc, char** argv) {
  DesktopOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--serve") {
      options.serve = true;
    } else if (arg == "--headless") {
      options.headless = true;
    } else {
      options.launch_args.push_back(arg);
    }
  }
  return options;
}

LaunchRequest parse_launch_request(const std::vector<std::string>&) {
  return {};
}

}  // namespace quillmere::shell

/*
 * Checks the choice of run mode against a table that combines switches, display and launch
 * contents. The switches go through the real option parser, so a change in how they are parsed
 * shows up here as well.
 */
#include "shell/start_mode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_support/automation_jobs.hpp"

namespace quillmere::shell {
namespace {

DesktopOptions options_from(std::vector<std::string> args) {
  // The program name takes the place of argv[0]. It is inserted before any pointer is taken,
  // because the insertion moves the strings that argv will point into.
  args.insert(args.begin(), "quillmere-desktop");
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  return parse_desktop_options(static_cast<int>(argv.size()), argv.data());
}

TEST(StartMode, ChosenFromSwitchesDisplayAndLaunch) {
  const LaunchRequest nothing;
  const LaunchRequest jobs_only{{test::render_job("cli-1")}, {}};
  const LaunchRequest jobs_and_paths{{test::render_job("cli-1")}, {"/a.psd"}};
  const LaunchRequest paths_only{{}, {"/a.psd"}};
  constexpr bool display = true, no_display = false;
  struct Case {
    std::vector<std::string> args;
    bool display;
    // Only a reference, so the launch requests above must outlive the table.
    const LaunchRequest& request;
    StartMode mode;
  };
  const Case cases[] = {
      {{}, display, nothing, StartMode::Windowed},
      {{}, display, jobs_only, StartMode::Windowed},  // the automation window runs them
      {{"--serve"}, display, nothing, StartMode::Serve},
      {{"--headless"}, display, nothing, StartMode::Serve},
      {{"--headless"}, display, jobs_only, StartMode::HeadlessJobs},
      {{"--headless"}, display, jobs_and_paths, StartMode::Serve},
      {{}, no_display, nothing, StartMode::Serve},
      {{}, no_display, jobs_only, StartMode::HeadlessJobs},
      {{}, no_display, paths_only, StartMode::Serve},
      {{}, no_display, jobs_and_paths, StartMode::Serve},
      {{"--serve"}, no_display, jobs_only, StartMode::Serve},
      {{"--headless", "--serve"}, display, jobs_only, StartMode::Serve},
  };
  for (const auto& c : cases) {
    // Describes the row when it fails, for example "--headless with a display, 1 job(s), 0
    // path(s)".
    std::string name;
    for (const auto& arg : c.args) name += arg + " ";
    name += c.display ? "with a display, " : "without a display, ";
    name +=
        std::to_string(c.request.jobs.size()) + " job(s), " + std::to_string(c.request.open_paths.size()) + " path(s)";
    EXPECT_EQ(choose_start_mode(options_from(c.args), c.request, c.display), c.mode) << name;
  }
}

}  // namespace
}  // namespace quillmere::shell

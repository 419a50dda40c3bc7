/*
 * Runs the setup step against test services whose window host logs each request, then checks the
 * windows asked for, the queues left behind and the events sent. The order of steps matters as
 * much as the outcome, so the fixture also notes how many jobs were queued when the automation
 * window was requested.
 */
#include "shell/startup_setup.hpp"

#include <gtest/gtest.h>

#include "core/test_support/automation_jobs.hpp"
#include "shell/testing/test_services.hpp"

namespace quillmere::shell {
namespace {

using namespace std::chrono_literals;

struct SetupFixture : testing::TestServices<> {
  SetupFixture() {
    // What a freshly loaded window does first: read the automation job list.
    windows.on_ensure = [this](std::string_view label) {
      if (label == "automation") jobs_seen_by_automation = automation.snapshot()["jobs"].size();
    };
  }
  // Stays 0 when that window is never requested, which matches the rows without jobs.
  std::size_t jobs_seen_by_automation = 0;
};

TEST(StartupSetup, WhichWindowsALaunchOpens) {
  struct Case {
    const char* name;
    LaunchRequest request;
    std::vector<std::string> windows;
  };
  const Case cases[] = {
      {"nothing asked: main only", {}, {"ensure main"}},
      {"only a job: automation only", {{test::render_job("cli-1")}, {}}, {"ensure automation"}},
      {"a job and a path: both", {{test::render_job("cli-1")}, {"/a.psd"}}, {"ensure automation", "ensure main"}},
      {"only a path: main", {{}, {"/a.psd"}}, {"ensure main"}},
  };
  for (const auto& c : cases) {
    // A new fixture for each row, so that logs and queues start empty.
    SetupFixture fixture;
    ASSERT_TRUE(run_setup(c.request, fixture.services).ok()) << c.name;
    EXPECT_EQ(fixture.windows.log, c.windows) << c.name;
    // Jobs are queued before the automation window loads.
    EXPECT_EQ(fixture.jobs_seen_by_automation, c.request.jobs.size()) << c.name;
    // The paths must still be pending after setup, for a window to collect.
    EXPECT_EQ(fixture.pending.take_open_paths(), c.request.open_paths) << c.name;
  }
}

TEST(StartupSetup, QueuesAnnounceThemselvesToOpenWindows) {
  SetupFixture fixture;
  // Subscribed before the setup runs, so that its announcements are caught.
  auto main = fixture.events.subscribe("main");
  ASSERT_TRUE(run_setup({{test::render_job("a")}, {"/x.png"}}, fixture.services).ok());
  std::vector<std::string> events;
  while (auto message = main->next(10ms)) events.push_back(Json::parse(message->json)["event"]);
  // The job events come first because run_setup() queues jobs before paths.
  EXPECT_EQ(events,
            (std::vector<std::string>{"automation-jobs-updated", "automation-jobs-changed", "launch-open-paths"}));
}

TEST(StartupSetup, AWindowThatCannotBeCreatedFailsTheStart) {
  SetupFixture fixture;
  fixture.windows.failing = {"automation"};
  auto result = run_setup({{test::render_job("a")}, {"/x.png"}}, fixture.services);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Failed to open: automation");
  // The setup ends at the first window that fails, so the main window is not even tried although
  // the launch has a path.
  EXPECT_EQ(fixture.windows.log, std::vector<std::string>{"ensure automation"});
}

}  // namespace
}  // namespace quillmere::shell

/*
 * Drives handle_second_instance against test services and checks its three effects: windows
 * ensured, queues filled and debug-log records written. The handler only posts its work, so a test
 * calls settle() before it looks at the windows or queues. Each fixture has a data directory of
 * its own, which keeps one test's log records out of another's.
 */
#include "shell/second_launch.hpp"

#include <gtest/gtest.h>

#include <future>
#include <sstream>

#include "core/test_support/scoped_env.hpp"
#include "core/test_support/temp_dir.hpp"
#include "shell/testing/test_services.hpp"

namespace quillmere::shell {
namespace {

// Waits until the command thread has run everything queued before now.
void settle(TaskRunner& runner) {
  // Relies on the runner taking tasks in order: once this one has run, those posted earlier have
  // run too. On a stopped runner the promise would never be set and the wait would not end.
  std::promise<void> done;
  runner.post([&] { done.set_value(); });
  done.get_future().wait();
}

// The debug log's records as (event, payload).
std::vector<std::pair<std::string, Json>> log_records(const std::filesystem::path& data) {
  std::vector<std::pair<std::string, Json>> records;
  std::istringstream lines(test::read_file(data / "logs/debug.log"));
  // The log holds one JSON object per line, and the records keep the order in which they were
  // written.
  for (std::string line; std::getline(lines, line);) {
    const Json record = Json::parse(line);
    records.emplace_back(record["event"].get<std::string>(), record["payload"]);
  }
  return records;
}

// The order of members matters: data_dir takes its value from data, so the directory must exist
// first. It is also destroyed last, after both environment variables have been put back.
struct SecondLaunchFixture : testing::TestServices<> {
  test::TempDir data;
  test::ScopedEnv data_dir{"QUILLMERE_APP_DATA_DIR", data.path().string()};
  test::ScopedEnv log_on{"QUILLMERE_DEBUG_LOG", "1"};
};

TEST(SecondLaunch, TheWindowsAskedForComeForwardAndTheQueuesFill) {
  const std::string program = "/opt/quillmere/quillmere-desktop";
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after the program path
    std::vector<std::string> windows;
    std::size_t jobs;
    std::vector<std::string> open_paths;
  };
  // Covers each combination of jobs and paths. The same path given twice stays twice in the queue,
  // and with both kinds the automation window is ensured before the main one.
  const Case cases[] = {
      {"no arguments: main only", {}, {"ensure main"}, 0, {}},
      {"a job file: automation only", {"--run-job", "/jobs/cli-9.json"}, {"ensure automation"}, 1, {}},
      {"paths to open: main", {"--open", "/a.psd", "--open", "/a.psd"}, {"ensure main"}, 0, {"/a.psd", "/a.psd"}},
      {"a job and a path: both",
       {"--add-to-library", "mockup-psds", "/in", "--open", "/b.psd"},
       {"ensure automation", "ensure main"},
       1,
       {"/b.psd"}},
  };
  for (const Case& c : cases) {
    // A new fixture for each case, so that the window log, the queues and the single expected log
    // record start from empty.
    SecondLaunchFixture fixture;
    std::vector<std::string> args = {program};
    args.insert(args.end(), c.args.begin(), c.args.end());
    handle_second_instance(fixture.services, args);
    settle(fixture.command_thread);
    EXPECT_EQ(fixture.windows.log, c.windows) << c.name;
    EXPECT_EQ(fixture.automation.snapshot()["jobs"].size(), c.jobs) << c.name;
    EXPECT_EQ(fixture.pending.take_open_paths(), c.open_paths) << c.name;

    const auto records = log_records(fixture.data.path());
    ASSERT_EQ(records.size(), 1u) << c.name;
    EXPECT_EQ(records[0].first, "single-instance.forwarded");
    // Worked out from the case rather than from the parser: one job and one path give true for
    // both windows and a count of 1 for each.
    const Json want = {{"args", args},
                       {"automationWindow", c.jobs > 0},
                       {"mainWindow", c.jobs == 0 || !c.open_paths.empty()},
                       {"jobs", c.jobs},
                       {"openPaths", c.open_paths.size()}};
    // Compared as text, so the order of the keys counts as well as their values.
    EXPECT_EQ(records[0].second.dump(), want.dump()) << c.name;
  }
}

TEST(SecondLaunch, AJobFileThatCannotBeReadStillReachesTheAutomationWindow) {
  SecondLaunchFixture fixture;
  handle_second_instance(fixture.services, {"/bin/quillmere-desktop", "--run-job", "/jobs/my job.json"});
  settle(fixture.command_thread);
  const Json jobs = fixture.automation.snapshot()["jobs"];
  ASSERT_EQ(jobs.size(), 1u);
  // rfind with position 0 matches only at the start, so this tests for the prefix and leaves the
  // rest of the id open.
  EXPECT_EQ(jobs[0]["id"].get<std::string>().rfind("unreadable-", 0), 0u) << jobs[0]["id"];
  EXPECT_EQ(jobs[0]["source"], "cli");
  EXPECT_EQ(jobs[0]["errorCode"], "job-unreadable");
}

TEST(SecondLaunch, WindowFailuresAreLoggedAndTheRestStillRuns) {
  SecondLaunchFixture fixture;
  // Both windows fail, which shows that the first failure stops neither the path from being queued
  // nor the second window from being tried.
  fixture.windows.failing = {"automation", "main"};
  handle_second_instance(fixture.services,
                         {"/bin/quillmere-desktop", "--add-to-library", "design-images", "/d.png", "--open", "/o.psd"});
  settle(fixture.command_thread);
  EXPECT_EQ(fixture.windows.log, (std::vector<std::string>{"ensure automation", "ensure main"}));
  EXPECT_EQ(fixture.pending.take_open_paths(), std::vector<std::string>{"/o.psd"});

  const auto records = log_records(fixture.data.path());
  // One record for the forwarding, then one for each failed window in the order they were tried.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].first, "single-instance.window-error");
  EXPECT_EQ(records[1].second.dump(), R"({"window":"automation","error":"Failed to open: automation"})");
  EXPECT_EQ(records[2].second.dump(), R"({"window":"main","error":"Failed to open: main"})");
}

TEST(SecondLaunch, AStoppedUserInterfaceThreadIsLogged) {
  SecondLaunchFixture fixture;
  // Stopped before the call, so the post is refused. There is no settle() here, as no task could
  // run to release it.
  fixture.command_thread.stop();
  handle_second_instance(fixture.services, {"/bin/quillmere-desktop"});
  const auto records = log_records(fixture.data.path());
  // The forwarding is logged before the post, so its record comes first even though nothing was
  // queued.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].first, "single-instance.main-thread-error");
  EXPECT_TRUE(records[1].second["error"].is_string());
  EXPECT_TRUE(fixture.windows.log.empty());
}

}  // namespace
}  // namespace quillmere::shell

// Job files run by the real application without a display: the launch that
// becomes the application runs its job and every job forwarded to it, then
// exits 0; a killed application leaves no partial file behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "core/automation/automation_paths.hpp"
#include "core/automation/testing/automation_library.hpp"
#include "shell/testing/desktop_process.hpp"

namespace quillmere::shell {
namespace {

namespace fs = std::filesystem;
using automation::testing::AutomationLibrary;
using testing::exit_within;
using testing::Process;

TEST(HeadlessJobs, TwoLaunchesTogetherReachOneApplicationAndBothJobsFinish) {
  AutomationLibrary library;
  const std::string first_job = library.render_job("first");
  const std::string second_job = library.render_job("second");
  Process first, second;
  testing::start(first, {"--run-job", first_job}, library.env());
  testing::start(second, {"--run-job", second_job}, library.env());
  EXPECT_EQ(exit_within(first, std::chrono::seconds(120)), 0) << first.read_rest(first.err);
  EXPECT_EQ(exit_within(second, std::chrono::seconds(120)), 0) << second.read_rest(second.err);

  for (const char* id : {"first", "second"}) {
    const auto lines = library.lines(id);
    ASSERT_FALSE(lines.empty()) << id;
    EXPECT_EQ(lines.back()["type"], "result") << id;
    EXPECT_EQ(lines.back()["ok"], true) << id;
    EXPECT_TRUE(fs::exists(automation::finished_marker_path(library.data, id))) << id;
  }
  // The same designs rendered twice: the second job's files take new names.
  EXPECT_EQ(library.outputs(),
            (std::vector<fs::path>{"design-0/tees__back-2.jpg", "design-0/tees__back.jpg", "design-0/tees__front-2.jpg",
                                   "design-0/tees__front.jpg", "design-1/tees__back-2.jpg", "design-1/tees__back.jpg",
                                   "design-1/tees__front-2.jpg", "design-1/tees__front.jpg"}));
}

TEST(HeadlessJobs, AKilledApplicationLeavesOnlyWholeFilesAndTheNextLaunchStarts) {
  AutomationLibrary library(1600, 1200, 8);
  Process app;
  testing::start(app, {"--run-job", library.render_job("big")}, library.env());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  auto written = [&] {
    std::size_t count = 0;
    for (const Json& line : library.lines("big"))
      if (line.value("phase", "") == "finish-file") ++count;
    return count;
  };
  while (written() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GT(written(), 0u);
  ::kill(app.pid, SIGKILL);
  EXPECT_EQ(exit_within(app, std::chrono::seconds(10)), 128 + SIGKILL);

  // Every file there is one the application finished; nothing half-written.
  const auto files = library.outputs();
  EXPECT_LT(files.size(), 16u);
  for (const fs::path& file : files) EXPECT_NE(file.filename().string().front(), '.') << file;
  std::vector<fs::path> finished;
  for (const Json& line : library.lines("big"))
    if (line.value("phase", "") == "finish-file" && line["ok"] == true) finished.push_back(line["templatePath"]);
  EXPECT_GE(files.size(), finished.size());
  EXPECT_FALSE(fs::exists(automation::finished_marker_path(library.data, "big")));

  // The socket the killed application left does not stop the next launch.
  AutomationLibrary small;
  std::vector<std::string> env = small.env();
  env[1] = "TMPDIR=" + library.tmp.string();
  Process next;
  testing::start(next, {"--run-job", small.render_job("after")}, env);
  EXPECT_EQ(exit_within(next, std::chrono::seconds(120)), 0) << next.read_rest(next.err);
  EXPECT_EQ(small.lines("after").back()["ok"], true);
}

}  // namespace
}  // namespace quillmere::shell

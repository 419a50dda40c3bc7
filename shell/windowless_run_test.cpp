#include "shell/windowless_run.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "core/test_support/scoped_env.hpp"
#include "core/test_support/temp_dir.hpp"

namespace quillmere::shell {
namespace {

using namespace std::chrono_literals;

// Headless job mode ends by itself once setup has run and no job is queued:
// the same wiring as serve mode, but waiting on its own work, not a signal.
TEST(WindowlessRun, HeadlessJobsEndWithZeroWhenTheQueueIsEmpty) {
  test::TempDir data;
  test::ScopedEnv data_dir("QUILLMERE_APP_DATA_DIR", data.path().string());
  auto ended = std::async(std::launch::async, [] { return run_without_windows(StartMode::HeadlessJobs, {}); });
  ASSERT_EQ(ended.wait_for(10s), std::future_status::ready) << "headless job mode did not end";
  EXPECT_EQ(ended.get(), 0);
}

}  // namespace
}  // namespace quillmere::shell

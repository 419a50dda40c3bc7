#include "shell/serial_jobs.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/background_runtime.hpp"

namespace quillmere::shell {
namespace {

using namespace std::chrono_literals;

// What the jobs did, in order, and their `finished` calls kept for later.
class Log {
 public:
  void started(int job, SerialJobs::Finished finished) {
    std::lock_guard guard(lock_);
    order_.push_back(job);
    finishers_.push_back(std::move(finished));
    changed_.notify_all();
  }
  bool wait_for_starts(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, limit, [&] { return order_.size() >= count; });
  }
  SerialJobs::Finished finisher(std::size_t index) {
    std::lock_guard guard(lock_);
    return finishers_.at(index);
  }
  std::vector<int> order() {
    std::lock_guard guard(lock_);
    return order_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<int> order_;
  std::vector<SerialJobs::Finished> finishers_;
};

TEST(SerialJobs, AJobStartsOnlyAfterTheOneBeforeItFinishedOnAnyThread) {
  BackgroundRuntime runner{2};
  auto jobs = SerialJobs::on(runner);
  Log log;
  for (int job = 1; job <= 3; ++job)
    jobs->add([&log, job](SerialJobs::Finished finished) { log.started(job, finished); });

  ASSERT_TRUE(log.wait_for_starts(1, 5s));
  // Two runner threads are free, yet the second job waits for the first.
  EXPECT_FALSE(log.wait_for_starts(2, 100ms));

  // Finished from a thread of its own, as the engine's threads do; a second
  // call of the same `finished` starts nothing more.
  std::thread([&log] {
    log.finisher(0)();
    log.finisher(0)();
  }).join();
  ASSERT_TRUE(log.wait_for_starts(2, 5s));
  EXPECT_FALSE(log.wait_for_starts(3, 100ms));

  log.finisher(1)();
  ASSERT_TRUE(log.wait_for_starts(3, 5s));
  EXPECT_EQ(log.order(), (std::vector<int>{1, 2, 3}));

  // Idle again: a new job starts at once.
  log.finisher(2)();
  jobs->add([&log](SerialJobs::Finished finished) { log.started(4, finished); });
  ASSERT_TRUE(log.wait_for_starts(4, 5s));
}

}  // namespace
}  // namespace quillmere::shell

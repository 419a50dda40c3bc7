#include "core/pending_automation.hpp"

#include <gtest/gtest.h>

#include "core/test_support/automation_jobs.hpp"

#include <atomic>
#include <thread>

namespace quillmere {
namespace {

TEST(PendingAutomation, QueuesDrainInOrderAndEmptyListsAddNothing) {
  PendingAutomation pending;
  EXPECT_FALSE(pending.append_jobs({}));
  EXPECT_FALSE(pending.append_open_paths({}));
  EXPECT_TRUE(pending.append_jobs({test::render_job("a"), test::render_job("b")}));
  EXPECT_TRUE(pending.append_jobs({test::render_job("c")}));
  EXPECT_TRUE(pending.append_open_paths({"/x.psd"}));

  const auto jobs = pending.take_jobs();
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0].id, "a");
  EXPECT_EQ(jobs[2].id, "c");
  EXPECT_TRUE(pending.take_jobs().empty());
  EXPECT_EQ(pending.take_open_paths(), std::vector<std::string>{"/x.psd"});
  EXPECT_TRUE(pending.take_open_paths().empty());
}

TEST(PendingAutomation, NothingIsLostWhileProducersAndADrainerRace) {
  PendingAutomation pending;
  std::atomic<bool> done{false};
  std::size_t drained = 0;
  std::thread drainer([&] {
    while (!done) drained += pending.take_open_paths().size() + pending.take_jobs().size();
  });
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t)
    producers.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        pending.append_open_paths({"p"});
        pending.append_jobs({test::render_job("j")});
      }
    });
  for (auto& producer : producers) producer.join();
  done = true;
  drainer.join();
  drained += pending.take_open_paths().size() + pending.take_jobs().size();
  EXPECT_EQ(drained, 4000u);
}

TEST(AutomationJobRequest, RecordKeysInOrderWithErrorOnlyWhenFailed) {
  AutomationJobRequest request = test::render_job("cli-1");
  request.inputs = {"/a.png"};
  request.collection = "Shirts";
  EXPECT_EQ(to_json(request).dump(),
            R"({"id":"cli-1","kind":"render","source":"cli","inputs":["/a.png"],)"
            R"("collection":"Shirts","target":null,"sets":null,"formatId":null,"outputRoot":null})");
  request.error = "Failed to read job file '/j.json': No such file or directory";
  EXPECT_EQ(to_json(request).back(), request.error.value());
}

}  // namespace
}  // namespace quillmere

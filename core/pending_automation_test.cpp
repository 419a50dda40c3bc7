/*
 * Exercises the two queues from one thread and from several, then the merge rule for file-manager
 * requests and the JSON form of a request. Jobs are built by a shared helper and adjusted per
 * test, so each case shows just the fields that matter to it.
 */
#include "core/pending_automation.hpp"

#include <gtest/gtest.h>

#include "core/test_support/automation_jobs.hpp"

#include <atomic>
#include <optional>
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

// Counts items rather than checking order, because the interleaving differs from run to run. Four
// producers times 500 rounds times two queues make the 4000 expected at the end.
TEST(PendingAutomation, NothingIsLostWhileProducersAndADrainerRace) {
  PendingAutomation pending;
  std::atomic<bool> done{false};
  // A plain integer is enough: the drainer alone writes it until it is joined, and the main thread
  // touches it only afterwards.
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
  // Set after the producers are joined, so the drainer keeps competing with them for the whole
  // run.
  done = true;
  drainer.join();
  // The drainer may see the flag and stop with items still queued; this last take collects them,
  // and without it the count could fall short.
  drained += pending.take_open_paths().size() + pending.take_jobs().size();
  EXPECT_EQ(drained, 4000u);
}

// Sets the source that makes a request eligible for merging, which the plain helper job does not
// have.
AutomationJobRequest explorer_job(std::string id, std::string kind, std::vector<std::string> inputs) {
  AutomationJobRequest request = test::render_job(std::move(id));
  request.kind = std::move(kind);
  request.source = "explorer";
  request.inputs = std::move(inputs);
  return request;
}

TEST(PendingAutomation, FileManagerRequestsOfOneKindCollectionAndTargetMerge) {
  auto import_psds = [](std::string id, std::vector<std::string> inputs) {
    auto request = explorer_job(std::move(id), "import", std::move(inputs));
    request.target = "mockup-psds";
    return request;
  };
  auto render_with = [](std::string id, std::optional<std::string> collection, std::vector<std::string> inputs) {
    auto request = explorer_job(std::move(id), "render", std::move(inputs));
    request.collection = std::move(collection);
    return request;
  };
  auto failed = render_with("e-err", "shirts", {});
  failed.error = "Input path '/gone' does not exist";
  auto from_cli = test::render_job("cli-1");
  from_cli.inputs = {"/c.png"};

  PendingAutomation pending;
  pending.append_jobs({import_psds("e-1", {"/a.psd"}), render_with("e-2", "shirts", {"/x.png"}), failed});
  // e-3 and e-7 join e-1, where only "/b.psd" is new, and e-4 joins e-2. e-5 differs in collection
  // and e-6 has none, so both stay separate. The failed request and the command-line one are each
  // queued twice, because neither kind merges.
  pending.append_jobs({import_psds("e-3", {"/b.psd", "/a.psd"}), render_with("e-4", "shirts", {"/y.png"}),
                       render_with("e-5", "mugs", {"/x.png"}), render_with("e-6", std::nullopt, {"/x.png"}),
                       import_psds("e-7", {"/b.psd"}), failed, from_cli, from_cli});
  // Same kind and source as e-1 but another target, so it must get its own entry.
  auto imports_images = import_psds("e-8", {"/i.png"});
  imports_images.target = "design-images";
  pending.append_jobs({imports_images});

  std::vector<std::pair<std::string, std::vector<std::string>>> got;
  for (const auto& job : pending.take_jobs()) got.emplace_back(job.id, job.inputs);
  // A merged request keeps the id and the place of the one queued first, so e-3, e-4 and e-7 do
  // not appear.
  const std::vector<std::pair<std::string, std::vector<std::string>>> want = {
      {"e-1", {"/a.psd", "/b.psd"}}, {"e-2", {"/x.png", "/y.png"}}, {"e-err", {}},
      {"e-5", {"/x.png"}},           {"e-6", {"/x.png"}},           {"e-err", {}},
      {"cli-1", {"/c.png"}},         {"cli-1", {"/c.png"}},         {"e-8", {"/i.png"}}};
  EXPECT_EQ(got, want);
}

TEST(PendingAutomation, OpenPathsKeepDuplicates) {
  PendingAutomation pending;
  pending.append_open_paths({"/a.psd", "/a.psd"});
  pending.append_open_paths({"/a.psd"});
  EXPECT_EQ(pending.take_open_paths(), (std::vector<std::string>{"/a.psd", "/a.psd", "/a.psd"}));
}

// Comparing the dumped text pins the order of the keys as well as their values. Unset optional
// fields are written as null, whereas the error key is left out until there is one, and then comes
// last.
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

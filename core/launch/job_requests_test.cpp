/*
 * Checks the requests built for each kind of launch job. The first test sends file-manager jobs
 * through real files and follows ids, inputs and error texts; the others cover job files, with one
 * reader that fails and one that succeeds. Most checks compare whole requests, so a stray field
 * would fail them as well.
 */
#include "core/launch/job_requests.hpp"

#include "core/automation/job_request.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/test_support/temp_dir.hpp"

namespace quillmere::launch {
namespace {

// A fixed time makes the time part of every id predictable.
constexpr std::int64_t kNow = 1765700000123;

// A reader that fails for every path; its text holds the path, so a test can tell which file was
// asked for.
Outcome<AutomationJobRequest> unreadable(const std::string& job_file) {
  return Failure{"Failed to read job file '" + job_file + "': No such file or directory"};
}

// "explorer-<kNow>-" followed by the counter value the id carries.
std::uint64_t explorer_number(const std::string& id) {
  const std::string prefix = "explorer-" + std::to_string(kNow) + "-";
  EXPECT_EQ(id.rfind(prefix, 0), 0u) << id;
  // What follows the prefix is the counter; std::stoull throws if no digits are there.
  return std::stoull(id.substr(prefix.size()));
}

TEST(JobRequests, FileManagerJobsBecomeRequestsWithConsecutiveIds) {
  test::TempDir dir;
  std::ofstream(dir / "b.png") << "x";
  std::ofstream(dir / "a.jpg") << "x";
  std::ofstream(dir / "t.psd") << "x";
  const std::string folder = dir.path().string();

  // The list has no RunJob, so the reader is passed but not called. The last job names a missing
  // path to get a failed render between valid neighbours' rules and the error form.
  const auto requests = build_job_requests({RunCollection{"shirts", folder}, AddToLibrary{"mockup-psds", folder},
                                            RunSlot{"C"}, RunCollection{"mugs", folder + "/gone"}},
                                           unreadable, kNow);
  ASSERT_EQ(requests.size(), 4u);

  // The counter belongs to the process, so its start depends on what ran before; only the steps of
  // one are checked, and they include the two error requests.
  const std::uint64_t first = explorer_number(requests[0].id);
  for (std::size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(explorer_number(requests[i].id), first + i);

  AutomationJobRequest render = requests[0];
  EXPECT_EQ(render.kind, "render");
  EXPECT_EQ(render.source, "explorer");
  // The files were created as b, a, t: the list comes back sorted, and t.psd is missing because a
  // render takes designs only.
  EXPECT_EQ(render.inputs, (std::vector<std::string>{folder + "/a.jpg", folder + "/b.png"}));
  EXPECT_EQ(render.collection, "shirts");
  EXPECT_FALSE(render.target || render.sets || render.formatId || render.outputRoot || render.error);

  const AutomationJobRequest& import = requests[1];
  EXPECT_EQ(import.kind, "import");
  // The folder itself is the input; an import is not expanded at this stage.
  EXPECT_EQ(import.inputs, std::vector<std::string>{folder});
  EXPECT_EQ(import.target, "mockup-psds");
  EXPECT_FALSE(import.collection || import.error);

  AutomationJobRequest slot =
      automation::failed_request(requests[2].id, "render", "explorer",
                                 "\"Render with Set C\" no longer exists: mockup sets A-D were replaced by "
                                 "collections. Open Quillmere once to refresh the right-click menu, then "
                                 "use Render with > <collection> (collections are managed in Library > "
                                 "Mockup PSDs).");
  EXPECT_EQ(requests[2], slot);

  AutomationJobRequest failed = automation::failed_request(requests[3].id, "render", "explorer",
                                                           "Input path '" + folder + "/gone' does not exist");
  // failed_request is not given a collection, so the expected value adds the one the builder keeps
  // on failure.
  failed.collection = "mugs";
  EXPECT_EQ(requests[3], failed);
}

TEST(JobRequests, AJobFileThatCannotBeReadIsNamedByItsFile) {
  struct Case {
    std::string job_file;
    std::string want_id;
  };
  const std::string unreadable_id = "unreadable-" + std::to_string(kNow);
  // The 64 and 65 letter names sit on either side of the length limit. The name with C3 A9 is
  // valid UTF-8, so it is the id check that turns it down, and "/jobs/" has no file name at all.
  const std::vector<Case> cases = {
      {"/jobs/cli-42.json", "cli-42"},
      {"/jobs/cli-42", "cli-42"},
      {"/jobs/my job.json", unreadable_id},
      {"/jobs/a.b.json", unreadable_id},
      {"/jobs/.json", unreadable_id},
      {"/jobs/" + std::string(64, 'j') + ".json", std::string(64, 'j')},
      {"/jobs/" + std::string(65, 'j') + ".json", unreadable_id},
      {"/jobs/caf\xC3\xA9.json", unreadable_id},
      {"/jobs/", unreadable_id},
  };
  for (const Case& c : cases) {
    const auto requests = build_job_requests({RunJob{c.job_file}}, unreadable, kNow);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], automation::failed_request(c.want_id, "render", "cli", unreadable(c.job_file).error()))
        << c.job_file;
  }
}

TEST(JobRequests, AReadableJobFileGivesItsOwnRequest) {
  AutomationJobRequest from_file = automation::failed_request("cli-7", "import", "cli", "");
  // failed_request is used to fill in id, kind and source; clearing the error leaves an ordinary
  // request.
  from_file.error.reset();
  from_file.inputs = {"/in/a.psd"};
  from_file.target = "mockup-psds";
  const auto requests = build_job_requests(
      {RunJob{"/jobs/cli-7.json"}}, [&](const std::string&) { return Outcome<AutomationJobRequest>(from_file); }, kNow);
  // The kind is "import", unlike the "render" used for unreadable files, so equality shows that
  // the reader's request passes through unchanged.
  EXPECT_EQ(requests, std::vector<AutomationJobRequest>{from_file});
}

}  // namespace
}  // namespace quillmere::launch

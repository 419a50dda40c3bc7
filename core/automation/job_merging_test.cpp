/*
 * Follows requests on their way into a merged job list, using only values in memory. The request
 * helper builds a render request with a default collection, and the tests change the fields they
 * are about. The conversion to a job is tested first because merging compares converted jobs, then
 * the text normalisation by itself, and last the counts and lists that merge_requests produces.
 */
#include "core/automation/job_merging.hpp"

#include <gtest/gtest.h>

namespace quillmere::automation {
namespace {

// The shared default collection lets two explorer requests that differ only in id and inputs have
// one key. Passing std::nullopt leaves the collection out.
AutomationJobRequest request(std::string id, std::string source, std::vector<std::string> inputs,
                             std::optional<std::string> collection = "Tees") {
  AutomationJobRequest r;
  r.id = std::move(id);
  r.kind = "render";
  r.source = std::move(source);
  r.inputs = std::move(inputs);
  r.collection = std::move(collection);
  return r;
}

TEST(JobFromRequest, ReadsKindSourceCollectionTargetAndInputs) {
  // The values need conversion: "finder" becomes "explorer", the empty and the repeated input are
  // dropped, and the collection loses its outer spaces.
  AutomationJobRequest r = request("a", "finder", {"/x.png", "", "/y.png", "/x.png"}, "  Tees  ");
  // The kind "export" comes out as "render", and the target "designs" does not become a library
  // target.
  r.kind = "export";
  r.target = "designs";
  const AutomationJob job = job_from_request(r);
  EXPECT_EQ(job.kind, "render");
  EXPECT_EQ(job.source, "explorer");
  EXPECT_EQ(job.collection, "Tees");
  EXPECT_EQ(job.libraryTarget, std::nullopt);
  EXPECT_EQ(job.paths, (std::vector<std::string>{"/x.png", "/y.png"}));
  EXPECT_EQ(job.status, JobStatus::Pending);
  EXPECT_FALSE(job.error);

  r.kind = "import";
  r.target = "mockup-psds";
  EXPECT_EQ(job_from_request(r).libraryTarget, "mockup-psds");
}

TEST(JobFromRequest, FailedRequestsAndRendersWithoutTargetCarryTheirError) {
  AutomationJobRequest failed = request("a", "cli", {});
  failed.error = "Invalid job file 'x': broken";
  ASSERT_TRUE(job_from_request(failed).error);
  EXPECT_EQ(job_from_request(failed).error->code, "job-unreadable");
  EXPECT_EQ(job_from_request(failed).error->message, "Invalid job file 'x': broken");

  // A collection of blanks counts as none, and with no sets either the render has nothing to run
  // against.
  const AutomationJob nothing = job_from_request(request("b", "cli", {"/x.png"}, "   "));
  ASSERT_TRUE(nothing.error);
  EXPECT_EQ(nothing.error->code, "collection-not-found");
  EXPECT_EQ(nothing.error->message, "No collection or mockup set was selected for this run.");

  AutomationJobRequest with_sets = request("c", "cli", {"/x.png"}, std::nullopt);
  // A list of sets is enough without a collection.
  with_sets.sets = std::vector<std::string>{"Mugs"};
  EXPECT_FALSE(job_from_request(with_sets).error);
}

TEST(NormaliseSetText, TrimsTurnsSeparatorsAndLowersDriveLetters) {
  // Lower-casing depends on the drive letter: "/Library/Mockups/Tees" keeps its capitals while the
  // path starting with "C:" loses them.
  struct Case {
    const char* given;
    const char* expected;
  } cases[] = {
      {"  /Library/Mockups/Tees/ ", "/Library/Mockups/Tees"},
      {"C:\\Mockups\\Tees\\", "c:/mockups/tees"},
      {"Tees", "Tees"},
      {"//", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalise_set_text(c.given), c.expected) << c.given;
}

TEST(MergeRequests, FileManagerRequestsWithOneKeyBecomeOneJob) {
  std::vector<AutomationJob> jobs;
  EXPECT_EQ(merge_requests(jobs, {request("e1", "explorer", {"/a.png"})}), 1u);
  EXPECT_EQ(merge_requests(jobs,
                           {
                               request("e2", "explorer", {"/b.png", "/a.png"}),  // same key: joins e1
                               request("e3", "explorer", {"/c.png"}, "Mugs"),    // other collection
                               request("c1", "cli", {"/d.png"}),                 // the tool's jobs stay apart
                               request("c1", "cli", {"/e.png"}),                 // an id already listed
                               request("", "explorer", {"/f.png"}),              // no id
                           }),
            3u);
  // The three counted changes made only two new entries, e3 and the first c1. Joining e2 changed
  // e1 without adding a job, so 1 + 2 gives 3.
  ASSERT_EQ(jobs.size(), 3u);
  // The path /a.png was already listed, so e2 adds just /b.png, after the existing one.
  EXPECT_EQ(jobs[0].paths, (std::vector<std::string>{"/a.png", "/b.png"}));
  EXPECT_EQ(jobs[1].id, "e3");
  EXPECT_EQ(jobs[2].id, "c1");
  EXPECT_EQ(jobs[2].paths, (std::vector<std::string>{"/d.png"}));

  // Once the job runs, a new request of the same key is a job of its own.
  jobs[0].status = JobStatus::Running;
  merge_requests(jobs, {request("e4", "explorer", {"/g.png"})});
  // The key still equals that of jobs[0], but a job that is no longer pending takes no more
  // inputs.
  EXPECT_EQ(jobs.back().id, "e4");
}

TEST(MergeRequests, KeyComparesNormalisedSetsFormatAndOutput) {
  // Leaves the collection out, so the sets, format and output decide the key. The sets also keep
  // the request free of an error, without which it could not merge.
  auto with = [](std::string id, std::vector<std::string> sets, std::string format, std::string output) {
    AutomationJobRequest r = request(std::move(id), "explorer", {"/" + id + ".png"}, std::nullopt);
    r.sets = std::move(sets);
    r.formatId = std::move(format);
    r.outputRoot = std::move(output);
    return r;
  };
  std::vector<AutomationJob> jobs;
  // Requests a and b spell the same set and output differently, and both get the key
  // "render:::c:/sets/tees:png:/out". The format sets c apart and the output sets d apart, so four
  // requests leave three jobs.
  merge_requests(jobs, {with("a", {"C:\\Sets\\Tees\\"}, "png", "/out/"), with("b", {"c:/sets/tees"}, "png", "/out"),
                        with("c", {"c:/sets/tees"}, "jpg", "/out"), with("d", {"c:/sets/tees"}, "png", "/other")});
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0].paths, (std::vector<std::string>{"/a.png", "/b.png"}));
}

}  // namespace
}  // namespace quillmere::automation

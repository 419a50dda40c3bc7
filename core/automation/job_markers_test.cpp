/*
 * Runs the marker functions against temporary data folders and compares the resulting files byte
 * for byte. Several checks spell out the paths under automation/jobs instead of asking the path
 * helpers, which pins the names on disk as well. Refusals are compared by their full text, but
 * where a message ends in the system's own reason only the start is compared.
 */
#include "core/automation/job_markers.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/automation/automation_paths.hpp"
#include "core/json_document.hpp"
#include "core/test_support/temp_dir.hpp"

namespace quillmere::automation {
namespace {

namespace fs = std::filesystem;

TEST(JobMarkers, ProgressLinesEndWithOneLineFeed) {
  // Accepted rows compare the whole file with `written`; refused rows leave `written` empty and
  // compare the message instead.
  struct Case {
    const char* name;
    std::string line;
    std::string written;  // what the file holds after this one append
    std::string error;    // empty: accepted
  };
  const Case cases[] = {
      {"plain line", R"({"type":"progress","phase":"discovered","total":2})",
       "{\"type\":\"progress\",\"phase\":\"discovered\",\"total\":2}\n", ""},
      {"CR LF at the end", "{\"a\":1}\r\n", "{\"a\":1}\n", ""},
      {"several breaks at the end", "x\n\r\n\r", "x\n", ""},
      {"empty line", "", "\n", ""},
      {"only breaks", "\r\n", "\n", ""},
      {"not parsed", "not json", "not json\n", ""},
      {"line feed in the middle", "a\nb", "", "Automation progress lines must not contain line breaks"},
      {"carriage return in the middle", "a\rb\n", "", "Automation progress lines must not contain line breaks"},
  };
  for (const auto& c : cases) {
    // A new folder for each row means the file holds just this row's append, and a refused row can
    // be checked for having created nothing.
    test::TempDir data;
    auto appended = append_progress_line(data.path(), "job-1", c.line);
    const fs::path progress = data / "automation/jobs/job-1.progress.ndjson";
    if (c.error.empty()) {
      ASSERT_TRUE(appended.ok()) << c.name << ": " << appended.error();
      EXPECT_EQ(test::read_file(progress), c.written) << c.name;
    } else {
      ASSERT_FALSE(appended.ok()) << c.name;
      EXPECT_EQ(appended.error(), c.error) << c.name;
      EXPECT_FALSE(fs::exists(data / "automation")) << c.name << ": nothing is created for a refused line";
    }
  }
}

TEST(JobMarkers, ProgressAppendsAndIsCreatedForEveryone) {
  test::TempDir data;
  // The mask is process-wide, so it is set only around the append that creates the file and then
  // put back. With 022 the requested 0666 becomes 0644, the permissions compared at the end; later
  // appends do not change the mode.
  const mode_t previous = ::umask(022);
  ASSERT_TRUE(append_progress_line(data.path(), "j", "one\r\n").ok());
  ::umask(previous);
  ASSERT_TRUE(append_progress_line(data.path(), "j", "two").ok());
  ASSERT_TRUE(append_progress_line(data.path(), "other", "three").ok());
  EXPECT_EQ(test::read_file(progress_file_path(data.path(), "j")), "one\ntwo\n");
  EXPECT_EQ(test::read_file(progress_file_path(data.path(), "other")), "three\n");
  EXPECT_EQ(fs::status(progress_file_path(data.path(), "j")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST(JobMarkers, FinishRemovesTheCancelMarkerAndWritesTheFinishedMarker) {
  test::TempDir data;
  const fs::path jobs = data / "automation/jobs";

  // No cancel marker and no folder yet: finishing still succeeds.
  ASSERT_TRUE(finish_job(data.path(), "quiet", true, 1700000000123).ok());
  // Comparing exact text fixes the compact form and the key order. The time needs more than 32
  // bits, so a narrowed value would show here.
  EXPECT_EQ(test::read_file(jobs / "quiet.finished.json"), R"({"finishedAt":1700000000123,"ok":true})");

  // The content is arbitrary, since only the existence of the marker counts.
  std::ofstream(jobs / "stopped.cancel") << "ignored content";
  auto cancelled = is_job_cancelled(data.path(), "stopped");
  ASSERT_TRUE(cancelled.ok()) << cancelled.error();
  EXPECT_TRUE(cancelled.value());
  ASSERT_TRUE(finish_job(data.path(), "stopped", false, 42).ok());
  EXPECT_FALSE(fs::exists(jobs / "stopped.cancel"));
  EXPECT_FALSE(is_job_cancelled(data.path(), "stopped").value());
  EXPECT_EQ(test::read_file(jobs / "stopped.finished.json"), R"({"finishedAt":42,"ok":false})");
  // The temporary name used during the replacement must be gone after a successful finish.
  EXPECT_FALSE(fs::exists(jobs / "stopped.finished.json.partial"));

  // A cancel marker that cannot be removed stops the finish before the marker is written.
  fs::create_directories(jobs / "stuck.cancel/inside");
  // The marker path is a directory with something in it, which std::filesystem::remove refuses, so
  // the failure needs no change of permissions.
  auto stuck = finish_job(data.path(), "stuck", true, 1);
  ASSERT_FALSE(stuck.ok());
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(stuck.error().rfind("Failed to remove cancel marker '" + (jobs / "stuck.cancel").string() + "': ", 0), 0u)
      << stuck.error();
  EXPECT_FALSE(fs::exists(jobs / "stuck.finished.json"));
}

TEST(JobMarkers, IdsAreCheckedBeforeAnyPathIsBuilt) {
  test::TempDir data;
  const std::string refused = "Automation job id '../escape' may only contain letters, digits, '-' and '_'";
  EXPECT_EQ(append_progress_line(data.path(), "../escape", "x").error(), refused);
  EXPECT_EQ(finish_job(data.path(), "../escape", true, 1).error(), refused);
  EXPECT_EQ(is_job_cancelled(data.path(), "../escape").error(), refused);
  EXPECT_EQ(append_progress_line(data.path(), "", "x").error(), "Automation job id must not be empty");
  // An append creates the jobs folder soon after the id check, so an empty data folder shows that
  // the refused calls stopped before that step.
  EXPECT_TRUE(fs::is_empty(data.path()));
}

}  // namespace
}  // namespace quillmere::automation

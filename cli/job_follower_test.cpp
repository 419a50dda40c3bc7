/*
 * Tests the line reader and the follow loop against real files in temporary folders. Where the
 * application has to act during a job, a second thread plays it by appending lines, touching the
 * progress file or answering the cancel marker, while follow_job runs on the test's own thread.
 * Fixture gives each case its own folder and short waits, so cases share no files and run quickly.
 * The launch failure test starts a real shell script instead.
 */
#include "cli/job_follower.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "cli/progress_lines.hpp"
#include "core/automation/automation_paths.hpp"
#include "core/test_support/temp_dir.hpp"

namespace quillmere::cli {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Opening for append creates a missing file, so even empty bytes leave a file behind.
void append(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

TEST(ProgressLineReader, HandsOutCompleteLinesOnly) {
  test::TempDir dir;
  const fs::path file = dir / "job.progress.ndjson";
  ProgressLineReader reader(file);
  // Bytes to add to the file, then the lines the next read must hand out.
  struct Step {
    std::string appended;
    std::vector<std::string> lines;
  };
  // One reader goes through all steps, since it has to keep an unfinished line between calls. The
  // start of the "b" object and its "2}" give nothing until the line break arrives; then the
  // joined line comes out without its "\r". A blank line comes out as an empty string.
  const Step steps[] = {
      {"", {}},  // no file yet
      {"{\"a\":1}\n", {"{\"a\":1}"}},
      {"{\"b\":", {}},
      {"2}", {}},
      {"\r\n{\"c\":3}\n\n", {"{\"b\":2}", "{\"c\":3}", ""}},
      {"{\"d\":4}\r\n", {"{\"d\":4}"}},
  };
  for (const auto& step : steps) {
    // The first step writes nothing, so the file does not exist yet and the reader must report no
    // lines.
    if (!step.appended.empty()) append(file, step.appended);
    EXPECT_EQ(reader.read_new_lines(), step.lines) << step.appended;
  }
}

// A data folder and job id for one case. The members build on each other (data on dir, progress on
// data and id), so their order of declaration must stay.
struct Fixture {
  test::TempDir dir;
  fs::path data = dir / "data";
  std::string id = "cli-1-2";
  fs::path progress = automation::progress_file_path(data, id);

  FollowSettings settings(long first_line_ms = 3000, long idle_ms = 3000) {
    FollowSettings s;
    s.data_dir = data;
    s.id = id;
    s.limits = {first_line_ms, idle_ms};
    s.poll_interval = 20ms;
    // No test writes the finished marker after an ending line, so this wait runs out in full after
    // each one; the 3 s default would slow the cases down.
    s.finished_wait = 200ms;
    s.cancel_wait = 500ms;
    return s;
  }
};

// Each case writes its chunks from a thread and checks the exit code and error code that the
// ending line leads to, including an unknown code, which exits 1.
TEST(FollowJob, EndsOnTheResultOrErrorLine) {
  const std::string start = R"({"type":"progress","phase":"discovered","total":2})";
  const std::string finish =
      R"({"type":"progress","phase":"finish-file","index":1,"total":2,"inputPath":"/d/a.png","templatePath":"/m/t.psd","ok":true})";
  struct Case {
    const char* name;
    std::vector<std::string> chunks;  // written one after another, 30 ms apart
    int exit;
    std::string code;  // "" when the job ends without an error
  };
  const Case cases[] = {
      {"ok result, a line in two halves",
       {start + "\n", finish.substr(0, 20), finish.substr(20) + "\r\n",
        R"({"type":"result","ok":true,"total":2,"succeeded":2,"failed":0,"files":[],"failures":[]})"
        "\n"},
       0,
       ""},
      {"failed files",
       {start + "\n", R"({"type":"result","ok":false,"total":2,"succeeded":1,"failed":1})"
                      "\n"},
       1,
       ""},
      {"cancelled result",
       {R"({"type":"result","ok":false,"total":2,"succeeded":0,"failed":0,"cancelled":true})"
        "\n"},
       130,
       "cancelled"},
      {"error line",
       {start + "\n", R"({"type":"error","ok":false,"code":"set-not-found","message":"gone"})"
                      "\n"},
       3,
       "set-not-found"},
      {"unknown error code",
       {R"({"type":"error","ok":false,"code":"disk-on-fire","message":"hot"})"
        "\n"},
       1,
       "disk-on-fire"},
      {"not JSON, then a result",
       {"garbage\n", R"({"type":"result","ok":true,"total":0})"
                     "\n"},
       0,
       ""},
  };
  for (const auto& c : cases) {
    Fixture fixture;
    std::vector<std::string> seen;
    auto settings = fixture.settings();
    settings.on_line = [&](const std::string& line, const Json&) { seen.push_back(line); };
    std::thread writer([&] {
      for (const auto& chunk : c.chunks) {
        // The sleep comes before each chunk, so following normally begins before the progress file
        // exists, and the two halves of a line normally fall into separate reads.
        std::this_thread::sleep_for(30ms);
        append(fixture.progress, chunk);
      }
    });
    const FollowedJob job = follow_job(settings);
    // The thread uses this iteration's fixture and case by reference, so it must end before they
    // go away.
    writer.join();
    EXPECT_EQ(job.exit_code, c.exit) << c.name;
    EXPECT_EQ(job.error ? job.error->code : "", c.code) << c.name;
    // The ending line is passed to on_line before follow_job returns, so it is the last one seen.
    EXPECT_EQ(seen.back().find(R"({"type":)"), 0u) << c.name;
    if (std::string(c.name).rfind("ok result", 0) == 0) {
      // seen.back() fills the place of the result line, so this checks that there are three lines
      // and that the second was joined from its halves without the "\r".
      EXPECT_EQ(seen, (std::vector<std::string>{start, finish, seen.back()}));
      EXPECT_EQ(job.result["succeeded"], 2);
    }
  }
}

// The limit not under test is set to 60 s, so ending in under 5 s shows that the other one
// applied.
TEST(FollowJob, TimesOutOnSilence) {
  struct Case {
    const char* name;
    long first_line_ms;
    long idle_ms;
    bool one_line;
    std::string message_part;
  };
  const Case cases[] = {
      {"no first line", 500, 60000, false, "did not start the job within 500 ms"},
      {"silent after one line", 60000, 300, true, "No progress from the application for 300 ms"},
  };
  for (const auto& c : cases) {
    Fixture fixture;
    if (c.one_line)
      append(fixture.progress, R"({"type":"progress","phase":"discovered","total":1})"
                               "\n");
    const auto began = std::chrono::steady_clock::now();
    const FollowedJob job = follow_job(fixture.settings(c.first_line_ms, c.idle_ms));
    const auto waited = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(job.exit_code, 5) << c.name;
    ASSERT_TRUE(job.error) << c.name;
    EXPECT_EQ(job.error->code, "app-timeout");
    EXPECT_NE(job.error->message.find(c.message_part), std::string::npos) << job.error->message;
    // The smaller value is the limit under test: 500 ms in the first case, 300 ms in the second.
    EXPECT_GE(waited, std::chrono::milliseconds(std::min(c.first_line_ms, c.idle_ms)));
    EXPECT_LT(waited, 5s);
  }
}

// A job waiting in the application's queue has its progress file touched:
// the tool keeps waiting past the first-line limit, and a tool that gives up
// leaves a cancel marker so the job never runs unfollowed.
TEST(FollowJob, ATouchedProgressFileKeepsTheWaitAliveAndGivingUpCancels) {
  Fixture fixture;
  std::thread application([&] {
    // Eight touches 100 ms apart last about 800 ms, well past the 300 ms first-line limit, while
    // each gap stays below the 400 ms idle limit.
    for (int i = 0; i < 8; ++i) {
      std::this_thread::sleep_for(100ms);
      // Adds no bytes but creates the file on the first round; setting the time below is what
      // shows as a sign of life.
      append(fixture.progress, "");
      fs::last_write_time(fixture.progress, fs::file_time_type::clock::now());
    }
    append(
        fixture.progress,
        R"({"type":"error","ok":false,"code":"set-not-found","message":"Mockup set \"Hats\" was not found in the library."})"
        "\n");
  });
  const FollowedJob job = follow_job(fixture.settings(300, 400));
  application.join();
  ASSERT_TRUE(job.error);
  EXPECT_EQ(job.error->code, "set-not-found");
  EXPECT_EQ(job.exit_code, 3);

  // Nobody answers for this job, so the 200 ms first-line limit runs out.
  Fixture silent;
  // An ofstream creates no folders, so the cancel marker could not appear without this one.
  fs::create_directories(silent.progress.parent_path());  // where the tool wrote the job file
  const FollowedJob gave_up = follow_job(silent.settings(200, 200));
  ASSERT_TRUE(gave_up.error);
  EXPECT_EQ(gave_up.error->code, "app-timeout");
  EXPECT_TRUE(fs::exists(automation::cancel_marker_path(silent.data, silent.id)));
}

TEST(FollowJob, AnInterruptAsksTheApplicationToCancel) {
  struct Case {
    const char* name;
    // Text is appended as a progress line, null means the finished marker is written instead, and
    // "" means no answer at all.
    const char* confirmation;  // what the application writes once it sees the marker
    std::string code;
  };
  const Case cases[] = {
      {"confirmed by an error line",
       R"({"type":"error","ok":false,"code":"cancelled","message":"Cancelled."})"
       "\n",
       "cancelled"},
      {"confirmed by the finished marker", nullptr, "cancelled"},
      {"never confirmed", "", "interrupted"},
  };
  for (const auto& c : cases) {
    Fixture fixture;
    append(fixture.progress, R"({"type":"progress","phase":"discovered","total":3})"
                             "\n");
    auto settings = fixture.settings();
    // Reports an interrupt from the first poll on, so the cancel marker is created in the first
    // round.
    settings.interrupts = [] { return 1; };
    const fs::path cancel = automation::cancel_marker_path(fixture.data, fixture.id);
    std::thread application([&] {
      // Gives up after about a second (100 times 10 ms), so a marker that never comes fails the
      // check below instead of hanging the test.
      for (int i = 0; i < 100 && !fs::exists(cancel); ++i) std::this_thread::sleep_for(10ms);
      if (!c.confirmation) {
        append(automation::finished_marker_path(fixture.data, fixture.id), R"({"finishedAt":1,"ok":false})");
      } else if (*c.confirmation) {
        append(fixture.progress, c.confirmation);
      }
    });
    const FollowedJob job = follow_job(settings);
    application.join();
    EXPECT_TRUE(fs::exists(cancel)) << c.name;
    EXPECT_EQ(job.exit_code, 130) << c.name;
    ASSERT_TRUE(job.error) << c.name;
    EXPECT_EQ(job.error->code, c.code) << c.name;
  }
}

TEST(FollowJob, AnApplicationFailingBeforeAnyLineIsALaunchFailure) {
  Fixture fixture;
  const fs::path script = fixture.dir / "failing-app";
  // The temporary stream closes at the end of the statement, so the whole script is on disk before
  // it is started. Of its two error lines, the last must become the message.
  std::ofstream(script) << "#!/bin/sh\necho 'starting' >&2\necho 'cannot open display' >&2\nexit 4\n";
  fs::permissions(script, fs::perms::owner_all);
  auto app = AppProcess::start(script, fixture.dir / "job.json");
  ASSERT_TRUE(app) << app.error().message;
  // With both limits at a minute, ending within 10 s can only come from noticing the script's exit
  // status.
  auto settings = fixture.settings(60000, 60000);
  settings.app = app.value();
  const auto began = std::chrono::steady_clock::now();
  const FollowedJob job = follow_job(settings);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
  EXPECT_EQ(job.exit_code, 5);
  ASSERT_TRUE(job.error);
  EXPECT_EQ(job.error->code, "app-launch-failed");
  EXPECT_EQ(job.error->message, "cannot open display");
}

}  // namespace
}  // namespace quillmere::cli

/*
 * Drives AutomationRunner from start to end on a test library: a test queues requests in
 * PendingAutomation, calls drain() so that the runner takes them, and in most cases waits for it
 * to be idle. Outcomes are then read from the progress lines and finished marker on disk, from the
 * rendered files and from the runner's JSON snapshot. The order matters, since the runner holds
 * jobs for a start delay and results read too early would be incomplete. Cancelling, merging and
 * closing are tested by acting inside that delay or while a render is under way.
 */
#include "core/automation/automation_runner.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "core/automation/automation_paths.hpp"
#include "core/automation/testing/automation_library.hpp"
#include "core/pending_automation.hpp"
#include "core/test_support/temp_dir.hpp"
#include "engine/psd/testing/render_template.hpp"

namespace quillmere::automation {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The test library and a runner fed from a pending-automation queue.
struct AutomationLibrary : testing::AutomationLibrary {
  // With the default two designs a render of "Tees" makes four images, because each design is
  // placed in a front and a back PSD; six designs make twelve.
  explicit AutomationLibrary(std::uint32_t width = 96, std::uint32_t height = 72, int designs = 2,
                             std::chrono::milliseconds delay = 20ms)
      : testing::AutomationLibrary(width, height, designs), start_delay(delay) {}

  // Takes all designs of the library as inputs. Passing nullopt for the collection leaves the
  // choice of PSDs to the request's sets, and the source decides whether progress files are
  // written: "cli" jobs get them, "explorer" jobs do not.
  AutomationJobRequest render(std::string id, std::optional<std::string> collection = "Tees",
                              std::string source = "cli") const {
    AutomationJobRequest r;
    r.id = std::move(id);
    r.kind = "render";
    r.source = std::move(source);
    r.inputs = inputs;
    r.collection = std::move(collection);
    return r;
  }

  // Queues the requests, lets the runner take them and waits until it is
  // idle again.
  void run(std::vector<AutomationJobRequest> requests) {
    pending.append_jobs(std::move(requests));
    runner.drain();
    wait_idle();
  }
  // Blocks on a promise that the runner's idle callback fulfils, and records a failure after 60
  // seconds. ASSERT_EQ returns from this function only, so the test that called it still runs its
  // remaining lines.
  void wait_idle() {
    std::promise<void> idle;
    runner.when_idle([&] { idle.set_value(); });
    ASSERT_EQ(idle.get_future().wait_for(60s), std::future_status::ready);
  }

  // Copies the job's entry out of a fresh snapshot, so the result does not follow later changes.
  // An id that the runner does not list gives a null Json.
  Json job(const std::string& id) const {
    const Json snapshot = runner.snapshot();
    for (const Json& job : snapshot["jobs"])
      if (job["id"] == id) return job;
    return nullptr;
  }

  PendingAutomation pending;
  engine::EngineContext engine{2};
  engine::TemplateCache templates;
  batch::PreviewStore previews;
  // Atomic so that the runner's callbacks can count on another thread while the test reads.
  std::atomic<int> library_changes{0};
  std::atomic<int> generated_changes{0};
  // How long jobs are held before they start. It must stay above the runner, whose initializer
  // reads it.
  std::chrono::milliseconds start_delay;
  // Declared last because members are built in order and destroyed in reverse: the callbacks and
  // references given here use the queue, engine, caches and counters above, which therefore exist
  // before the runner does and outlive it.
  AutomationRunner runner{AutomationEnvironment{
      [this] { return data; }, 2, batch::BatchEnvironment{engine, templates, data, previews, nullptr},
      [this] { return pending.take_jobs(); }, nullptr, [this] { ++library_changes; }, [this] { ++generated_changes; },
      start_delay, 20ms}};
};

TEST(AutomationRunner, CliRenderOfACollectionWritesEveryImageAndReportsEachFile) {
  AutomationLibrary library;
  library.run({library.render("job-1")});

  const std::vector<Json> lines = library.lines("job-1");
  // One discovered line, four start-file, four finish-file and one result make ten. It is a lower
  // bound because file-progress lines may come between them.
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(to_compact_json(lines.front()), R"({"type":"progress","phase":"discovered","total":4})");
  std::size_t starts = 0, finishes = 0;
  for (const Json& line : lines) {
    // The default is needed because the result line has no "phase" key.
    if (line.value("phase", "") == "start-file") ++starts;
    if (line.value("phase", "") == "finish-file") {
      ++finishes;
      EXPECT_EQ(line["ok"], true);
    }
  }
  EXPECT_EQ(starts, 4u);
  EXPECT_EQ(finishes, 4u);
  const Json& result = lines.back();
  EXPECT_EQ(result["type"], "result");
  EXPECT_EQ(result["ok"], true);
  EXPECT_EQ(result["total"], 4);
  EXPECT_EQ(result["succeeded"], 4);
  EXPECT_EQ(result["failed"], 0);
  // A condition that did not arise is left out of the line, not written as false or as an empty
  // list.
  EXPECT_FALSE(result.contains("cancelled"));
  EXPECT_FALSE(result.contains("missing"));
  ASSERT_EQ(result["files"].size(), 4u);
  for (const Json& file : result["files"]) EXPECT_TRUE(fs::exists(file["outputPath"].get<std::string>()));
  // One folder for each design and one file for each PSD. Comparing the whole list also catches a
  // file too many.
  EXPECT_EQ(library.outputs(), (std::vector<fs::path>{"design-0/tees__back.jpg", "design-0/tees__front.jpg",
                                                      "design-1/tees__back.jpg", "design-1/tees__front.jpg"}));

  const Json marker = Json::parse(test::read_file(finished_marker_path(library.data, "job-1")));
  EXPECT_EQ(marker["ok"], true);
  const Json job = library.job("job-1");
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["target"]["collectionName"], "Tees");
  EXPECT_EQ(job["succeededCount"], 4);
  // One notice for the whole job, not one for each of the four images.
  EXPECT_EQ(library.generated_changes, 1);
}

// The seven requests go to the runner together, each with a different reason to be refused, so
// this also shows that one refusal does not keep the next job from getting its own answer.
TEST(AutomationRunner, RefusedJobsEndWithTheirErrorLineAndWriteNothing) {
  AutomationLibrary library;
  AutomationJobRequest no_inputs = library.render("no-inputs");
  no_inputs.inputs.clear();
  AutomationJobRequest unknown_set = library.render("unknown-set", std::nullopt);
  // "Tees" exists and "Hats" does not: a single unknown name refuses the whole job, and the
  // message names that one.
  unknown_set.sets = std::vector<std::string>{"Tees", "Hats"};
  AutomationJobRequest empty_set = library.render("empty-set", std::nullopt);
  empty_set.sets = std::vector<std::string>{"Empty"};
  AutomationJobRequest unknown_format = library.render("unknown-format");
  unknown_format.formatId = "tiff";
  AutomationJobRequest unreadable = library.render("unreadable");
  // The rest of this request is valid, so the error it carries is what refuses it. The text comes
  // back unchanged as the message of the job-unreadable line.
  unreadable.error = "Invalid job file '/x.json': unknown kind 'paint'";
  library.run({library.render("gone", "Gone"), library.render("hats", "Hats"), no_inputs, unknown_set, empty_set,
               unknown_format, unreadable});

  // The lines are compared as whole text, which fixes key order and wording as well as the code.
  // The code alone is not always enough: a job without designs and a set without PSDs both give
  // "no-inputs" and differ only in the message.
  struct Case {
    const char* id;
    const char* line;
  } cases[] = {
      {"gone",
       R"({"type":"error","ok":false,"code":"collection-empty","message":"None of the 1 PSDs of collection \"Gone\" are in the library any more."})"},
      {"hats",
       R"({"type":"error","ok":false,"code":"collection-not-found","message":"Collection \"Hats\" was not found. Create it in Library › Mockup PSDs, or refresh the right-click menu by opening Quillmere."})"},
      {"no-inputs",
       R"({"type":"error","ok":false,"code":"no-inputs","message":"No design images were found in the selection."})"},
      {"unknown-set",
       R"({"type":"error","ok":false,"code":"set-not-found","message":"Mockup set \"Hats\" was not found in the library."})"},
      {"empty-set",
       R"({"type":"error","ok":false,"code":"no-inputs","message":"Mockup set \"Empty\" has no PSD files."})"},
      {"unknown-format",
       R"({"type":"error","ok":false,"code":"format-not-found","message":"Export format \"tiff\" was not found."})"},
      {"unreadable",
       R"({"type":"error","ok":false,"code":"job-unreadable","message":"Invalid job file '/x.json': unknown kind 'paint'"})"},
  };
  for (const Case& c : cases) {
    const auto lines = library.lines(c.id);
    ASSERT_FALSE(lines.empty()) << c.id;
    EXPECT_EQ(to_compact_json(lines.back()), c.line) << c.id;
    EXPECT_EQ(Json::parse(test::read_file(finished_marker_path(library.data, c.id)))["ok"], false) << c.id;
    // "done" says that the job has ended, not that it succeeded; the false "ok" in the marker
    // carries the failure.
    EXPECT_EQ(library.job(c.id)["status"], "done") << c.id;
  }
  EXPECT_TRUE(library.outputs().empty());
}

TEST(AutomationRunner, CancelMarkerStopsTheRenderWithinAnImage) {
  // Larger images and six designs give twelve renders, enough work for the cancel to arrive while
  // some are still to come.
  AutomationLibrary library(900, 700, 6);
  // The tool asks to cancel once the first image is written.
  std::atomic<bool> watching{true};
  std::thread tool([&] {
    while (watching) {
      for (const Json& line : library.lines("slow"))
        if (line.value("phase", "") == "finish-file") {
          // The marker works by being there, so an empty file is enough.
          std::ofstream(cancel_marker_path(library.data, "slow")) << "";
          return;
        }
      std::this_thread::sleep_for(2ms);
    }
  });
  library.run({library.render("slow")});
  // Ends the polling loop even if no finish-file line ever appeared. The join has to follow before
  // the test returns, since destroying a joinable std::thread terminates the program.
  watching = false;
  tool.join();

  const auto lines = library.lines("slow");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(to_compact_json(lines.back()), R"({"type":"error","ok":false,"code":"cancelled","message":"Cancelled."})");
  std::size_t written = 0;
  for (const Json& line : lines)
    if (line.value("phase", "") == "finish-file" && line["ok"] == true) ++written;
  // Six designs times two PSDs would be twelve, so fewer means that the render stopped early.
  EXPECT_LT(written, 12u);
  // As many files as successful finish-file lines: the image that was interrupted leaves no output
  // behind.
  EXPECT_EQ(library.outputs().size(), written);
  // The runner removes the marker itself. One left in place would cancel a later job with the same
  // id, as the test of given-up jobs shows.
  EXPECT_FALSE(fs::exists(cancel_marker_path(library.data, "slow")));
  EXPECT_EQ(Json::parse(test::read_file(finished_marker_path(library.data, "slow")))["ok"], false);
  EXPECT_EQ(library.job("slow")["status"], "cancelled");
}

// Each request brings one design and the second is queued while the first is still held. The
// merged job lists both paths in order of arrival and renders two designs times two PSDs, four
// images.
TEST(AutomationRunner, FileManagerRequestsWithinTheDelayBecomeOneJobWithoutProgressFiles) {
  AutomationLibrary library;
  AutomationJobRequest first = library.render("explorer-1", "Tees", "explorer");
  first.inputs = {library.inputs[0]};
  AutomationJobRequest second = library.render("explorer-2", "Tees", "explorer");
  second.inputs = {library.inputs[1]};
  library.pending.append_jobs({first});
  library.runner.drain();
  library.pending.append_jobs({second});
  library.runner.drain();
  library.wait_idle();

  const Json jobs = library.runner.snapshot()["jobs"];
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]["paths"], Json(library.inputs));
  EXPECT_EQ(jobs[0]["succeededCount"], 4);
  EXPECT_FALSE(fs::exists(progress_file_path(library.data, "explorer-1")));
  EXPECT_FALSE(fs::exists(finished_marker_path(library.data, "explorer-1")));
}

TEST(AutomationRunner, WindowCancelEndsPendingJobsBeforeTheyStart) {
  AutomationLibrary library;
  library.pending.append_jobs({library.render("a"), library.render("b")});
  library.runner.drain();
  // Called within the start delay, so neither job has begun and the error message can say so.
  library.runner.cancel_all();
  library.wait_idle();
  for (const char* id : {"a", "b"}) {
    EXPECT_EQ(library.job(id)["status"], "cancelled");
    EXPECT_EQ(library.job(id)["errorMessage"], "Cancelled before it started.");
  }
  // The flag outlasts the cancelled jobs: it is still set when the runner is idle and is cleared
  // by the time job "c" has run.
  EXPECT_TRUE(library.runner.snapshot()["cancelling"]);
  EXPECT_TRUE(library.outputs().empty());

  // Jobs arriving after every job ended run again.
  library.run({library.render("c")});
  EXPECT_EQ(library.job("c")["status"], "done");
  EXPECT_FALSE(library.runner.snapshot()["cancelling"]);
}

// The tool's jobs that cannot run any more are told so: one the tool gave up
// on while it waited is not rendered, and those still waiting when the
// application closes end with an error line.
TEST(AutomationRunner, ToolJobsGivenUpOrLeftByClosingEndWithTheirLine) {
  // A delay of one hour keeps both jobs waiting until stop() is called.
  AutomationLibrary library(96, 72, 2, std::chrono::hours(1));
  library.pending.append_jobs({library.render("given-up"), library.render("waiting")});
  library.runner.drain();
  EXPECT_TRUE(fs::exists(progress_file_path(library.data, "waiting"))) << "touched: the tool knows it is held";
  library.runner.stop();
  // Read straight after stop() with no wait for idle, so stop() has to write the error line and
  // the marker before it returns.
  EXPECT_EQ(
      to_compact_json(library.lines("waiting").back()),
      R"({"type":"error","ok":false,"code":"render-failed","message":"Quillmere was closed before this job ran."})");
  EXPECT_EQ(Json::parse(test::read_file(finished_marker_path(library.data, "waiting")))["ok"], false);

  AutomationLibrary next;
  // An ofstream creates a file but not its folder; without this step the marker would not be
  // written and the job would render.
  fs::create_directories(jobs_folder(next.data));
  std::ofstream(cancel_marker_path(next.data, "given-up")) << "";
  next.run({next.render("given-up")});
  EXPECT_EQ(next.job("given-up")["errorMessage"], "Cancelled before it started.");
  EXPECT_TRUE(next.outputs().empty());
}

TEST(AutomationRunner, CliImportReportsCopiesAndSkipsWhatTheLibraryHolds) {
  AutomationLibrary library;
  test::write_file(library.dir / "drop/Front.psd",
                   engine::psd::testing::make_render_template(96, 72));  // already there
  // Three bytes are no real PSD, yet the file is imported: this path does not check the content of
  // what it copies.
  test::write_file(library.dir / "drop/New.psd", {1, 2, 3});
  test::write_file(library.dir / "drop/art.png", {4, 5, 6});
  AutomationJobRequest import;
  import.id = "imp";
  import.kind = "import";
  import.source = "cli";
  import.target = "mockup-psds";
  import.inputs = {(library.dir / "drop").string()};
  library.run({import});

  const auto lines = library.lines("imp");
  // Only New.psd gets a start-file and a finish-file line. The file already present and the
  // ignored PNG appear in the result line alone.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(to_compact_json(lines[0]), R"({"type":"progress","phase":"discovered","total":1})");
  EXPECT_EQ(lines[1]["phase"], "start-file");
  EXPECT_EQ(lines[2]["phase"], "finish-file");
  EXPECT_EQ(lines[2]["ok"], true);
  EXPECT_TRUE(fs::exists(lines[2]["outputPath"].get<std::string>()));
  const Json& result = lines[3];
  EXPECT_EQ(result["ok"], true);
  // The discovered total of 1 counts what is to be copied, while this total of 2 also counts
  // Front.psd, which the library already holds.
  EXPECT_EQ(result["total"], 2);
  ASSERT_EQ(result["files"].size(), 2u);
  EXPECT_EQ(result["files"][0]["skipped"], true);
  // The result calls the section "mockups" although the request's target is "mockup-psds".
  EXPECT_EQ(result["files"][0]["target"], "mockups");
  EXPECT_EQ(result["files"][1]["skipped"], false);
  ASSERT_EQ(result["ignored"].size(), 1u);
  EXPECT_EQ(result["ignored"][0]["message"], "Not a PSD mockup: Mockup PSDs only takes .psd files");
  EXPECT_EQ(library.job("imp")["presentCount"], 1);
  // One notice for the import as a whole; the skipped file adds none.
  EXPECT_EQ(library.library_changes, 1);
}

}  // namespace
}  // namespace quillmere::automation

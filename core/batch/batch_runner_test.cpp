/*
 * Runs real batches, PNG designs on small PSD templates in a temporary folder, and checks results,
 * files on disk and handler calls. Each test goes through one library object that owns the folder,
 * the engine, the preview store and the runner. Tests that walk a table build a new library for
 * each row, since a row may damage files, change settings or leave output behind. Staged runs are
 * steered from inside their own handlers, so pausing, cancelling and dropping must work on a batch
 * thread without waiting for the batch to end. The pause test also drives a batch from a second
 * thread.
 */
#include "core/batch/batch_runner.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "core/settings/export_presets.hpp"
#include "core/test_support/temp_dir.hpp"
#include "engine/codec/png_codec.hpp"
#include "engine/psd/testing/render_template.hpp"
#include "engine/render/testing/rasters.hpp"

namespace quillmere::batch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives paths relative to the root, sorted because directory iteration has no set order, so a test
// can compare the whole list. A root that does not exist gives an empty list, which lets "nothing
// was written" be checked before any output folder is made.
std::vector<fs::path> files_under(const fs::path& root) {
  std::vector<fs::path> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root));
  std::sort(files.begin(), files.end());
  return files;
}

// A library of two real templates in the set "T-Shirts", two designs, and
// a runner over a two-thread engine.
struct BatchLibrary {
  BatchLibrary() {
    // Both templates share these bytes, so every image of either one is 160 by 120, the size the
    // direct run test expects in its records.
    const auto psd = engine::psd::testing::make_render_template(160, 120);
    test::write_file(set / "Front View.psd", psd);
    test::write_file(set / "Back.psd", psd);
    // The space and the capitals are there for the output naming: "Logo Final.PNG" has to end up
    // as the folder "logo-final".
    test::write_file(dir / "Designs/Logo Final.PNG",
                     engine::encode_png(engine::testing::filled(40, 30, {200, 30, 30, 255})));
    test::write_file(dir / "Designs/wave.png", engine::encode_png(engine::testing::filled(30, 40, {30, 30, 200, 255})));
    settings.outputRoot = out.string();
    settings.cores = 2;
  }

  // The design's file name doubles as its id, so progress and results can be matched by names such
  // as "wave.png". The file is not opened here, so a test may delete or overwrite it after making
  // the job.
  RenderJob job_for(const std::string& design) const {
    RenderJob job;
    job.designId = design;
    job.primaryDesignPath = (dir / "Designs" / design).string();
    job.selectedTemplateSetPath = set.string();
    job.placementInputs = {{"placement-1", job.primaryDesignPath}};
    job.exportFormatId = "etsy-jpg-300";
    return job;
  }

  // A job source handing out the given jobs once.
  static JobSource once(std::vector<RenderJob> jobs) {
    // The flag lives inside the closure, so a source serves one run: the first call returns the
    // whole list, and the next an empty one, which ends the plan. The requested maximum is
    // ignored, which holds up only for lists no longer than a chunk, 32 jobs.
    return [jobs = std::move(jobs), given = false](std::size_t) mutable {
      if (given) return std::vector<RenderJob>{};
      given = true;
      return jobs;
    };
  }

  // Declaration order matters from here on. The paths below are built from this folder, and the
  // runner keeps references to the engine, the template cache and the preview store, so these must
  // be constructed before it and destroyed after it.
  test::TempDir dir;
  fs::path set = dir / "Mockups/T-Shirts";
  fs::path out = dir / "out";
  engine::EngineContext engine{2};
  engine::TemplateCache templates;
  PreviewStore previews;
  std::atomic<int> generated_changes{0};
  // The callback captures this object's address, so the library has to stay where it was built;
  // the atomic counter already rules out copying it.
  BatchRunner runner{BatchEnvironment{engine, templates, dir / "app", previews, [this] { ++generated_changes; }},
                     "main"};
  std::vector<ExportFormatPreset> presets = builtin_export_presets();
  BatchSettings settings;
};

// Inheriting the library lets test bodies use its members by name, with a new folder and runner
// for each test.
class BatchRunnerTest : public ::testing::Test, public BatchLibrary {};

TEST_F(BatchRunnerTest, DirectRunWritesEveryImageUnderItsDesignFolder) {
  std::vector<std::string> stages;
  const auto results = runner.run_direct({job_for("Logo Final.PNG"), job_for("wave.png")}, presets, settings, "",
                                         [&](const RenderProgress& p) {
                                           // Stages are kept for one design only, so the check
                                           // further down shows that a single job reports all of
                                           // them, not that two jobs do so between them.
                                           if (p.designId == "wave.png") stages.push_back(p.stage);
                                         });
  ASSERT_TRUE(results) << results.error();
  ASSERT_EQ(results.value().size(), 2u);
  for (const auto& result : results.value()) {
    EXPECT_TRUE(result.success) << result.error;
    ASSERT_EQ(result.files.size(), 2u);
    EXPECT_EQ(result.files[0].width, 160);
    EXPECT_EQ(result.files[0].height, 120);
    EXPECT_EQ(result.files[0].jobId, result.job.designId + ":" + result.files[0].templatePath);
  }
  const std::vector<fs::path> expected = {"logo-final/t-shirts__back.jpg", "logo-final/t-shirts__front-view.jpg",
                                          "wave/t-shirts__back.jpg", "wave/t-shirts__front-view.jpg"};
  EXPECT_EQ(files_under(out), expected);
  // One notice for the whole batch, although it ran two jobs and wrote four files.
  EXPECT_EQ(generated_changes.load(), 1);
  EXPECT_FALSE(runner.running());
  // Checks that each stage occurred, not its order or how often it was reported.
  for (const char* stage : {"starting", "scan", "decode", "render", "encode", "compress", "rendered"})
    EXPECT_NE(std::find(stages.begin(), stages.end(), stage), stages.end()) << stage;

  // The same batch again never replaces a file: the writer picks new names.
  ASSERT_TRUE(runner.run_direct({job_for("wave.png")}, presets, settings, "", {}));
  EXPECT_TRUE(fs::exists(out / "wave/t-shirts__back-2.jpg"));
}

TEST_F(BatchRunnerTest, FailuresStayWithTheirImageOrJob) {
  struct Case {
    const char* name;
    std::function<void(BatchLibrary&, std::vector<RenderJob>&)> arrange;
    bool success;
    std::string error;  // a prefix of the job's error
    std::size_t files;
  };
  const Case cases[] = {
      {"a template that turned unusable fails alone",
       [](BatchLibrary& t, auto&) {
         test::write_file(t.set / "Back.psd", {'n', 'o', 't', 'p', 's', 'd'});
       },
       true, "", 1},
      {"a design that is gone fails the job", [](BatchLibrary& t, auto&) { fs::remove(t.dir / "Designs/wave.png"); },
       false, "", 0},
      {"a design that does not decode fails every image",
       [](BatchLibrary& t, auto&) {
         // The templates are still good, so both images fail, and the job's error opens with the
         // failure of Back.psd, which comes before Front View.psd.
         test::write_file(t.dir / "Designs/wave.png", {1, 2, 3});
       },
       false, "Back.psd: ", 0},
      {"a set without PSDs renders nothing",
       [](BatchLibrary& t, auto& jobs) {
         fs::create_directories(t.dir / "Mockups/Empty");
         jobs[0].selectedTemplateSetPath = (t.dir / "Mockups/Empty").string();
       },
       false, "No PSD files rendered.", 0},
      {"no preset", [](BatchLibrary& t, auto&) { t.presets.clear(); }, false, "Export format is missing.", 0},
      {"no output root", [](BatchLibrary& t, auto&) { t.settings.outputRoot = " "; }, false,
       "Choose a default output root in Settings first.", 0},
      {"an output root that is a file", [](BatchLibrary& t, auto&) { test::write_file(t.out, {1}); }, false,
       "Back.psd: ", 0},
  };
  for (const auto& c : cases) {
    BatchLibrary t;
    std::vector<RenderJob> jobs = {t.job_for("wave.png")};
    c.arrange(t, jobs);
    const auto results = t.runner.run_direct(jobs, t.presets, t.settings, "", {});
    // A job's failure is reported inside its own result. The outer outcome stays a success even
    // with no preset or a blank output root.
    ASSERT_TRUE(results) << c.name;
    const auto& result = results.value()[0];
    EXPECT_EQ(result.success, c.success) << c.name << ": " << result.error;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // An empty expected prefix matches any text, so that row does not check the message.
    EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << c.name << ": " << result.error;
    EXPECT_EQ(result.files.size(), c.files) << c.name;
    // In the last row the output root is a plain file, which cannot be iterated as a directory,
    // and other rows may never create it. Where it exists, the extension check catches leftovers
    // of unfinished writes.
    if (fs::is_directory(t.out)) {
      for (const auto& file : files_under(t.out)) EXPECT_EQ(file.extension(), ".jpg") << c.name << ": " << file;
    }
  }
}

// A file system that fills up mid-batch: the images that fit are written,
// the rest fail with the system's text, and nothing partial is left.
TEST_F(BatchRunnerTest, AFullDiskFailsImagesWithoutLeavingPartFiles) {
  // The mount point has to exist before the mount. Mounting needs privileges, so without them the
  // test is skipped, not failed.
  fs::create_directories(out);
  if (::mount("tmpfs", out.c_str(), "tmpfs", 0, "size=12k") != 0) GTEST_SKIP() << "cannot mount a small file system";
  // Unmounts on every way out of the test, a failed assertion included, and does so before the
  // fixture destroys its temporary folder.
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount(at.c_str()); }
  } unmount{out};
  presets[0].extension = "png";  // larger than the room
  const auto results = runner.run_direct({job_for("wave.png")}, presets, settings, "", {});
  ASSERT_TRUE(results);
  EXPECT_FALSE(results.value()[0].success);
  EXPECT_NE(results.value()[0].error.find("No space left on device"), std::string::npos) << results.value()[0].error;
  for (const auto& file : files_under(out)) EXPECT_EQ(file.string().find(".partial"), std::string::npos) << file;
}

TEST_F(BatchRunnerTest, StagedRunPreviewsEverythingThenWritesInOrder) {
  std::vector<std::string> events;
  std::vector<std::string> preview_urls;
  StagedHandlers handlers;
  handlers.onItems = [&](const std::vector<PendingItem>& items) {
    events.push_back("items " + std::to_string(items.size()));
    EXPECT_EQ(items[0].name.find("wave.png → "), 0u) << items[0].name;
  };
  handlers.onStage = [&](std::string_view stage) { events.push_back(std::string(stage)); };
  handlers.onPreview = [&](const PreviewItem& item) {
    events.push_back("preview");
    preview_urls.push_back(item.url);
    EXPECT_TRUE(files_under(out).empty()) << "written before the write stage";
    // The preview's id is the last segment of its URL. The store must already hold the image when
    // the handler runs, because the interface may ask for it at once.
    const auto id = item.url.substr(item.url.rfind('/') + 1);
    ASSERT_TRUE(previews.get(id)) << item.url;
    EXPECT_EQ(previews.get(id)->mimeType, "image/jpeg");
  };
  handlers.onWriteStart = [&](const std::string&) { events.push_back("write-start"); };
  handlers.onWritten = [&](const std::string&, const RenderedFileRecord& record) {
    events.push_back("written");
    EXPECT_TRUE(fs::exists(record.outputPath));
  };
  const auto outcome = runner.run_staged(once({job_for("wave.png")}), presets, settings, handlers);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome.value().error.empty());
  ASSERT_EQ(outcome.value().results.size(), 1u);
  EXPECT_TRUE(outcome.value().results[0].success);
  // The first "preview" is the stage and the next two are the images of Back.psd and Front
  // View.psd. Both come before "write", and each write then finishes before the next one starts.
  const std::vector<std::string> expected = {"items 2",     "preview", "preview",     "preview", "write",
                                             "write-start", "written", "write-start", "written"};
  EXPECT_EQ(events, expected);
  // The last written previews stay for the interface until the window releases them.
  EXPECT_EQ(previews.size(), 2u);
  runner.release_previews();
  EXPECT_EQ(previews.size(), 0u);
  EXPECT_EQ(files_under(out).size(), 2u);
}

TEST_F(BatchRunnerTest, StagedControl) {
  struct Case {
    const char* name;
    // Acts on the runner from inside the handlers; says which.
    std::function<void(BatchRunner&, StagedHandlers&)> act;
    std::size_t written;
    bool success;
    std::size_t cancelled;  // images recorded as "cancelled"
  };
  const Case cases[] = {
      {"cancelling during the previews writes nothing",
       [](BatchRunner& r, StagedHandlers& h) { h.onPreview = [&r](const PreviewItem&) { r.cancel(); }; }, 0, false, 2},
      {"cancelling during the writes keeps what was written",
       [](BatchRunner& r, StagedHandlers& h) {
         // Cancelling after the first of two files leaves one written and one recorded as
         // cancelled. The job still counts as a success because it has a file.
         h.onWritten = [&r](const std::string&, const RenderedFileRecord&) { r.cancel(); };
       },
       1, true, 1},
      {"a dropped item is neither rendered nor written and the job still succeeds",
       [](BatchRunner& r, StagedHandlers& h) {
         // Items are announced before their chunk starts, so a drop made here arrives before the
         // image would be rendered.
         h.onItems = [&r](const std::vector<PendingItem>& items) { r.drop(items[1].id); };
       },
       1, true, 0},
      {"dropping every item is a success with nothing written",
       [](BatchRunner& r, StagedHandlers& h) {
         h.onItems = [&r](const std::vector<PendingItem>& items) {
           // With no files at all the job would normally fail with "No PSD files rendered.";
           // images the user dropped must not count as that failure.
           for (const auto& item : items) r.drop(item.id);
         };
       },
       0, true, 0},
      {"an item dropped while its preview shows is not written",
       [](BatchRunner& r, StagedHandlers& h) { h.onPreview = [&r](const PreviewItem& p) { r.drop(p.itemId); }; }, 0,
       true, 0},
  };
  for (const auto& c : cases) {
    BatchLibrary t;
    StagedHandlers handlers;
    // The handlers have to be filled in before the run starts, and they keep a reference to this
    // row's runner, which outlives the run.
    c.act(t.runner, handlers);
    const auto outcome =
        t.runner.run_staged(BatchLibrary::once({t.job_for("wave.png")}), t.presets, t.settings, handlers);
    ASSERT_TRUE(outcome) << c.name;
    const auto& result = outcome.value().results.at(0);
    EXPECT_EQ(files_under(t.out).size(), c.written) << c.name;
    EXPECT_EQ(result.success, c.success) << c.name << ": " << result.error;
    const auto cancelled = std::count_if(result.fileErrors.begin(), result.fileErrors.end(),
                                         [](const FileError& e) { return e.message == "cancelled"; });
    EXPECT_EQ(static_cast<std::size_t>(cancelled), c.cancelled) << c.name;
    // Previews of unwritten images are gone; those of written ones wait for the window's release.
    EXPECT_EQ(t.previews.size(), c.written) << c.name;
  }
}

// Pausing holds the batch before the next image starts, never inside one
// (the image in progress, if any, finishes); resuming goes on; a second
// batch is refused meanwhile, and control acts only while a batch runs.
TEST(BatchRunner, PauseHoldsBeforeTheNextImageUntilResumed) {
  struct Case {
    const char* name;
    bool at_first_preview;  // else before the chunk's first image
    // Pausing at the first preview can find the next image already in progress, and that one may
    // finish, so up to two previews are allowed. Pausing at the announcement comes before any
    // image, so none is.
    int most_while_paused;
  };
  for (const Case c : {Case{"paused before the first image", false, 0}, Case{"paused at the first preview", true, 2}}) {
    BatchLibrary t;
    // A third template ensures that, with up to two images let through, at least one is left for
    // the pause to hold back.
    test::write_file(t.set / "Side.psd", engine::psd::testing::make_render_template(160, 120));
    std::atomic<int> previews_seen{0};
    // Tells the test thread that the pause is in force. A promise can be set only once, which is
    // why the preview handler does so for the first preview alone.
    std::promise<void> paused;
    StagedHandlers handlers;
    handlers.onItems = [&](const std::vector<PendingItem>&) {
      if (!c.at_first_preview) {
        t.runner.pause();
        paused.set_value();
      }
    };
    handlers.onPreview = [&](const PreviewItem&) {
      if (previews_seen++ == 0 && c.at_first_preview) {
        t.runner.pause();
        paused.set_value();
      }
    };
    // The batch needs its own thread, since a paused run does not return and this thread has to
    // inspect and resume it.
    auto running = std::async(std::launch::async, [&] {
      return t.runner.run_staged(BatchLibrary::once({t.job_for("wave.png")}), t.presets, t.settings, handlers);
    });
    paused.get_future().wait();
    // Gives an image that wrongly started time to reach its preview, and one already in progress
    // time to finish.
    std::this_thread::sleep_for(300ms);
    EXPECT_LE(previews_seen.load(), c.most_while_paused) << c.name << ": an image started while paused";
    // Writing waits until the whole chunk has been previewed, so even images already shown have no
    // file yet.
    EXPECT_TRUE(files_under(t.out).empty()) << c.name;
    const auto refused = t.runner.run_direct({t.job_for("wave.png")}, t.presets, t.settings, "", {});
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error(), "A render is already running. Wait for it to finish.");
    // Resuming must come before waiting for the result, because a batch that stays paused would
    // never deliver it.
    EXPECT_TRUE(t.runner.resume()) << c.name;
    ASSERT_TRUE(running.get()) << c.name;
    EXPECT_EQ(previews_seen.load(), 3) << c.name;
    EXPECT_EQ(files_under(t.out).size(), 3u) << c.name;
    EXPECT_FALSE(t.runner.pause()) << c.name << ": control acts only while a batch runs";
  }
}

TEST_F(BatchRunnerTest, ASetThatCannotBeListedFailsOnlyItsJob) {
  RenderJob missing = job_for("Logo Final.PNG");
  // This folder is never created, so listing its templates fails while the other job's set can
  // still be read.
  missing.selectedTemplateSetPath = (dir / "Mockups/Gone").string();
  std::size_t announced = 0;
  StagedHandlers handlers;
  handlers.onItems = [&](const std::vector<PendingItem>& items) { announced = items.size(); };
  const auto outcome = runner.run_staged(once({missing, job_for("wave.png")}), presets, settings, handlers);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome.value().error, "");
  // Results keep the order of the jobs: the one that could not be listed still takes the first
  // place.
  ASSERT_EQ(outcome.value().results.size(), 2u);
  EXPECT_FALSE(outcome.value().results[0].success);
  EXPECT_FALSE(outcome.value().results[0].error.empty());
  EXPECT_TRUE(outcome.value().results[1].success) << outcome.value().results[1].error;
  EXPECT_EQ(announced, 2u) << "only the listed job's images";
}

TEST_F(BatchRunnerTest, APlanThatFailsStopsTheBatchWithItsMessage) {
  int chunks = 0;
  const JobSource failing = [&](std::size_t) -> std::vector<RenderJob> {
    // A chunk shorter than the requested maximum does not end the plan, so the runner asks again,
    // and that second call throws.
    if (chunks++ == 0) return {job_for("wave.png")};
    throw std::runtime_error("Back.psd has no placement metadata.");
  };
  // No handler is set here; a staged run has to work with all of them empty.
  const auto outcome = runner.run_staged(failing, presets, settings, {});
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome.value().error, "Render failed: Back.psd has no placement metadata.");
  EXPECT_EQ(outcome.value().results.size(), 1u) << "the chunk before the failure still counts";
  // The lock must be released on the failure path too, or this window could not start another
  // batch.
  EXPECT_FALSE(runner.running());
}

}  // namespace
}  // namespace quillmere::batch

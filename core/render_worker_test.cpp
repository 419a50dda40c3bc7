/*
 * Drives the render worker from outside with JSON requests and checks the answers it posts back. A
 * small collector stores what the engine threads deliver under a mutex, and the test thread blocks
 * on it until enough closing answers are in. The collected list is then split by request id,
 * because answers to different requests may be mixed while those of one request are expected in
 * order. PSD and PNG inputs are written to a temporary folder or taken from the fixtures.
 */
#include "core/render_worker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "engine/codec/png_codec.hpp"
#include "engine/psd/testing/fixtures.hpp"
#include "engine/psd/testing/psd_builder.hpp"
#include "test_support/temp_dir.hpp"

namespace quillmere {
namespace {

// Collects answers from the engine threads.
class Answers {
 public:
  // The callback keeps a bare pointer to this object, so the collector must outlive the worker and
  // the engine threads. The tests get this by declaring it before both, since locals are destroyed
  // in reverse order.
  RenderWorker::Post post() {
    return [this](WorkerAnswer answer) {
      std::lock_guard lock(mutex_);
      answers_.push_back(std::move(answer));
      changed_.notify_all();
    };
  }

  // Waits until `count` final answers (not PROGRESS) have arrived.
  std::vector<WorkerAnswer> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The wait gives up after 60 seconds without reporting it, so a missing answer shows up in the
    // caller's size checks instead of hanging the run.
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return finals() >= count; });
    return answers_;
  }

 private:
  std::size_t finals() const {
    return static_cast<std::size_t>(
        std::count_if(answers_.begin(), answers_.end(), [](const WorkerAnswer& a) { return a.type != "PROGRESS"; }));
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<WorkerAnswer> answers_;
};

// The stream is a temporary that closes at the end of the statement, so the file is complete
// before a request names it.
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<WorkerAnswer> for_request(const std::vector<WorkerAnswer>& answers, const std::string& id) {
  std::vector<WorkerAnswer> mine;
  for (const auto& answer : answers)
    if (answer.fields["requestId"] == id) mine.push_back(answer);
  return mine;
}

TEST(RenderWorker, UnsupportedTemplatesClearAndUnknownTypes) {
  test::TempDir dir;
  engine::psd::testing::FileSpec plain;
  // 2 + 48 = 50 zero bytes: PSD image data opens with a two-byte compression code, where 0 means
  // raw, and the samples follow.
  plain.imageData = std::vector<std::uint8_t>(2 + 4 * 4 * 3, 0);
  write_file(dir / "plain.psd", engine::psd::testing::build_psd(plain));
  Answers answers;
  engine::EngineContext engine(2);
  engine::TemplateCache templates;
  RenderWorker worker(engine, templates, answers.post());
  worker.request(Json{{"type", "CLEAR"}});
  worker.request(Json{{"type", "PAINT"}, {"requestId", "x"}});
  // The design file is never created, yet the error expected below is about the template: a
  // template without placements must be reported ahead of the missing design.
  worker.request(Json{{"type", "RENDER_PSD"},
                      {"requestId", "render:1"},
                      {"templatePath", (dir / "plain.psd").string()},
                      {"templateName", "plain.psd"},
                      {"primaryDesignPath", (dir / "missing.png").string()}});
  worker.request(Json{
      {"type", "SCAN_PSD"}, {"requestId", "scan:1"}, {"path", (dir / "plain.psd").string()}, {"name", "plain.psd"}});
  worker.request(Json{{"type", "THUMB_PSD"}, {"requestId", "thumb:1"}, {"path", (dir / "nothing.psd").string()}});
  const auto all = answers.wait_for(3);
  // Two answers for the render, two for the scan and one for the thumbnail.
  ASSERT_EQ(all.size(), 5u);  // CLEAR and the unknown type answer nothing

  const auto render = for_request(all, "render:1");
  ASSERT_EQ(render.size(), 2u);
  EXPECT_EQ(render[0].type, "PROGRESS");
  EXPECT_EQ(render[0].fields["percent"], 5);
  EXPECT_EQ(render[0].fields["stage"], "scan");
  EXPECT_EQ(render[1].type, "ERROR");
  EXPECT_EQ(render[1].fields["message"], "No supported smart-object placements detected");

  const auto scan = for_request(all, "scan:1");
  ASSERT_EQ(scan.size(), 2u);
  EXPECT_EQ(scan[0].fields["stage"], "parse");
  EXPECT_EQ(scan[1].type, "SCAN_PSD_RESULT");
  EXPECT_EQ(scan[1].fields["result"]["status"], "unsupported");

  const auto thumb = for_request(all, "thumb:1");
  ASSERT_EQ(thumb.size(), 1u);
  EXPECT_EQ(thumb[0].type, "ERROR");
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(thumb[0].fields["message"].get<std::string>().rfind("Cannot read '", 0), 0u);
}

TEST(RenderWorker, RendersSentBackToBackBothAnswer) {
  REQUIRE_FIXTURES(root);
  test::TempDir dir;
  engine::Raster8 design;
  design.width = design.height = 8;
  design.data.assign(8 * 8 * 4, 200);
  write_file(dir / "design.png", engine::encode_png(design));
  Answers answers;
  engine::EngineContext engine(2);
  engine::TemplateCache templates;
  RenderWorker worker(engine, templates, answers.post());
  // Both renders are queued before either is awaited, so they share the engine and the template
  // cache while they may overlap.
  for (const char* id : {"render:1", "render:2"})
    worker.request(Json{{"type", "RENDER_PSD"},
                        {"requestId", id},
                        {"templatePath", (*root / "psd-tools/placedLayer.psd").string()},
                        {"templateName", "placedLayer.psd"},
                        {"primaryDesignPath", (dir / "design.png").string()},
                        {"placementMode", Json{{"pastingMode", "contentFit"}, {"alignment", "top"}}},
                        {"exportFormat", Json{{"extension", "png"}, {"dpi", 300}}}});
  worker.request(Json{{"type", "TEMPLATE_THUMBNAIL"},
                      {"requestId", "thumbnail:1"},
                      {"path", (*root / "psd-tools/placedLayer.psd").string()},
                      {"maxSize", 64}});
  const auto all = answers.wait_for(3);
  for (const char* id : {"render:1", "render:2"}) {
    const auto mine = for_request(all, id);
    // Five progress reports and a result at the least; this also keeps front() and back() below
    // from touching an empty list.
    ASSERT_GE(mine.size(), 6u) << id;
    std::vector<int> percents;
    // Stops before the last answer, which must be the result: progress reported after it would
    // fail here.
    for (std::size_t i = 0; i + 1 < mine.size(); ++i) {
      EXPECT_EQ(mine[i].type, "PROGRESS");
      percents.push_back(mine[i].fields["percent"].get<int>());
    }
    // Equal neighbours pass, so a stage may repeat a percentage but never go back.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << id;
    EXPECT_EQ(percents.front(), 5);
    EXPECT_EQ(percents.back(), 95);
    EXPECT_EQ(mine.back().type, "RENDER_PSD_RESULT");
    EXPECT_EQ(mine.back().fields["result"]["extension"], "png");
    EXPECT_EQ(mine.back().fields["result"]["templateName"], "placedLayer.psd");
    EXPECT_EQ(mine.back().bytes.size(), mine.back().fields["result"]["byteLength"].get<std::size_t>());
  }
  const auto thumbnail = for_request(all, "thumbnail:1");
  ASSERT_EQ(thumbnail.size(), 1u);
  EXPECT_EQ(thumbnail[0].type, "TEMPLATE_THUMBNAIL_RESULT");
  EXPECT_LE(thumbnail[0].fields["result"]["width"].get<int>(), 64);
  EXPECT_EQ(thumbnail[0].bytes[0], 0xFF);  // JPEG
}

}  // namespace
}  // namespace quillmere

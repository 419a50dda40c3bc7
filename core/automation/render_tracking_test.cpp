/*
 * Feeds hand-made progress reports to file_percent and RenderTracking and compares the percents
 * and the JSON lines that come out. The report helper fills in the fields that stay the same
 * between reports.
 */
#include "core/automation/render_tracking.hpp"

#include <gtest/gtest.h>

#include "core/json_document.hpp"

namespace quillmere::automation {
namespace {

// The total is fixed at 2 files, so one file spans 50 points of the job's percent: a job at 20
// with none completed puts its file at 40.
batch::RenderProgress report(std::string stage, std::string file, std::size_t completed, double percent,
                             std::string design = "d.png::/s") {
  batch::RenderProgress p;
  p.designId = std::move(design);
  p.completedFiles = completed;
  p.totalFiles = 2;
  p.currentFile = std::move(file);
  p.percent = percent;
  p.stage = std::move(stage);
  return p;
}

TEST(FilePercent, IsTheCurrentFilesShareClamped) {
  // The rows cover a plain share and each edge: 40 percent of 2 files with 1 completed is −20 and
  // becomes 0, a total of 0 counts as 1, 150 is cut to 100, and 0.166 percent of 3 files is 0.498,
  // which rounds to 0.
  struct Case {
    std::size_t completed, total;
    double percent;
    int expected;
  } cases[] = {{0, 2, 25, 50}, {1, 2, 75, 50}, {1, 2, 40, 0}, {0, 0, 30, 30}, {0, 1, 150, 100}, {0, 3, 0.166, 0}};
  for (const Case& c : cases) {
    batch::RenderProgress p;
    p.completedFiles = c.completed;
    p.totalFiles = c.total;
    p.percent = c.percent;
    EXPECT_EQ(file_percent(p), c.expected) << c.completed << "/" << c.total << " at " << c.percent;
  }
}

TEST(RenderTracking, LinesFollowEachPsdEvenWhenTheFirstFinishesDuringTheSecond) {
  batch::RenderJob job;
  job.designId = "d.png::/s";
  job.primaryDesignPath = "/in/d.png";
  job.templatePaths = {"/s/a.psd", "/s/b.psd"};
  RenderTracking tracking({job}, 2);
  std::vector<std::string> lines;
  // The first compose report at 0 only starts the file, since 0 is no growth. The repeated 20
  // gives no line, nor does the second failure of b, nor the report for a design that no job has.
  for (const auto& r :
       {report("starting", "a.psd", 0, 0), report("compose", "a.psd", 0, 0), report("compose", "a.psd", 0, 20),
        report("compose", "a.psd", 0, 20), report("compose", "b.psd", 0, 30),  // b composites while a is encoded
        report("encode", "a.psd", 0, 45), report("rendered", "a.psd", 1, 50), report("failed", "b.psd", 2, 100),
        report("failed", "b.psd", 2, 100), report("compose", "ghost.psd", 2, 100, "other")})
    for (const Json& line : tracking.lines_for(r)) lines.push_back(to_compact_json(line));
  const std::string a = R"("index":1,"total":2,"inputPath":"/in/d.png","templatePath":"/s/a.psd")";
  const std::string b = R"("index":2,"total":2,"inputPath":"/in/d.png","templatePath":"/s/b.psd")";
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                R"({"type":"progress","phase":"start-file",)" + a + "}",
                R"({"type":"progress","phase":"file-progress",)" + a + R"(,"percent":40})",
                R"({"type":"progress","phase":"start-file",)" + b + "}",
                R"({"type":"progress","phase":"file-progress",)" + b + R"(,"percent":60})",
                R"({"type":"progress","phase":"file-progress",)" + a + R"(,"percent":90})",
                R"({"type":"progress","phase":"finish-file",)" + a + R"(,"ok":true})",
                R"({"type":"progress","phase":"finish-file",)" + b + R"(,"ok":false,"errorMessage":"Render failed."})",
            }));
  // Both files ended, but only a was rendered, so the failed one counts as finished and not as
  // succeeded.
  EXPECT_EQ(tracking.finished(), 2u);
  EXPECT_EQ(tracking.succeeded(), 1u);
}

TEST(RenderTracking, ACancelledPsdEndsWithTheCancelledText) {
  batch::RenderJob job;
  job.designId = "d.png::/s";
  job.primaryDesignPath = "/in/d.png";
  job.templatePaths = {"/s/a.psd"};
  RenderTracking tracking({job}, 1);
  // The PSD was never started, so the end is the only line; no start line is added for it.
  const auto lines = tracking.lines_for(report("cancelled", "a.psd", 1, 100));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["errorMessage"], "cancelled");
  EXPECT_EQ(lines[0]["ok"], false);
}

}  // namespace
}  // namespace quillmere::automation

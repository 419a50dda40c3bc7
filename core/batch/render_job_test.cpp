/*
 * Compares the compact dump of results and progress with literal text, so key names, key order,
 * number format and the absence of optional keys are all fixed at once. The job and file texts are
 * built once and reused inside each expected result.
 */
#include "core/batch/render_job.hpp"

#include <gtest/gtest.h>

namespace quillmere::batch {
namespace {

TEST(RenderJobRecords, ResultsCarryErrorsOnlyWhenThereAreAny) {
  // "zeta" stands before "alpha" so that sorted keys would fail the comparison.
  const RenderJob job{.designId = "A::/s",
                      .primaryDesignPath = "/d/A.png",
                      .selectedTemplateSetPath = "/s",
                      .templatePaths = {"/s/a.psd"},
                      .placementInputs = {{"zeta", "/d/A.png"}, {"alpha", "/d/B.png"}},
                      .exportFormatId = "p"};
  const std::string job_text =
      R"({"designId":"A::/s","primaryDesignPath":"/d/A.png","selectedTemplateSetPath":"/s",)"
      R"("templatePaths":["/s/a.psd"],"placementInputs":{"zeta":"/d/A.png","alpha":"/d/B.png"},"exportFormatId":"p"})";
  const RenderedFileRecord file{"A::/s:/s/a.psd", "A::/s", "/s", "/s/a.psd", "/out/a/s__a.png", 640, 480};
  const std::string file_text =
      R"({"jobId":"A::/s:/s/a.psd","designId":"A::/s","templateSetPath":"/s","templatePath":"/s/a.psd",)"
      R"("outputPath":"/out/a/s__a.png","width":640,"height":480})";

  struct Case {
    const char* name;
    RenderJobResult result;
    std::string want;
  };
  // The results are filled by position: job, success, files, error, file errors. Reordering the
  // struct's fields would change what these cases mean. The second one shows that file errors can
  // go with the status "success".
  const Case cases[] = {
      {"success",
       {job, true, {file}, "", {}},
       R"({"job":)" + job_text + R"(,"status":"success","files":[)" + file_text + "]}"},
      {"success with file errors",
       {job, true, {file}, "", {{"b.psd", "cancelled"}}},
       R"({"job":)" + job_text + R"(,"status":"success","files":[)" + file_text +
           R"(],"fileErrors":[{"file":"b.psd","message":"cancelled"}]})"},
      {"failed",
       {job, false, {}, "No PSD files rendered.", {}},
       R"({"job":)" + job_text + R"(,"status":"failed","files":[],"error":"No PSD files rendered."})"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_compact_json(to_json(c.result)), c.want) << c.name;

  // The percent field is a double, so the 50 given here is dumped as 50.0, while the two file
  // counts stay whole numbers.
  const RenderProgress progress{"A::/s", 1, 3, "a.psd", 50, "render"};
  EXPECT_EQ(to_compact_json(to_json(progress)),
            R"({"designId":"A::/s","completedFiles":1,"totalFiles":3,"currentFile":"a.psd","percent":50.0,)"
            R"("stage":"render"})");
}

}  // namespace
}  // namespace quillmere::batch

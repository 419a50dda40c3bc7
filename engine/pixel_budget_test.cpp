#include "engine/pixel_budget.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/codec/png_codec.hpp"
#include "engine/engine_error.hpp"
#include "engine/pipeline/render_pipeline.hpp"
#include "engine/pipeline/thumbnail.hpp"
#include "engine/psd/reader.hpp"
#include "engine/psd/testing/oversized_canvas.hpp"
#include "engine/render/compositor.hpp"
#include "engine/render/testing/rasters.hpp"

namespace quillmere::engine {
namespace {

std::string error_of(const std::function<void()>& run) {
  try {
    run();
  } catch (const EngineError& error) {
    return error.what();
  }
  return "";
}

RenderJob render_job(const std::vector<std::uint8_t>& file, const Executor& executor) {
  RenderJob job;
  job.prepare = [&file, executor] { return prepare_template(file, "template.psd", "template.psd", executor); };
  job.readDesigns = [] {
    DesignInputs designs;
    designs.primary = DesignInput{encode_png(testing::filled(30, 20, {250, 20, 20, 255})), "image/png", "d.png"};
    return designs;
  };
  return job;
}

// A buffer is charged to the budget bound where it was allocated until it is
// freed, on whatever thread; a charge past the limit allocates nothing; an
// operation inside another takes the outer budget.
TEST(PixelBudget, ChargesBuffersUntilTheyAreFreed) {
  PixelBudget budget(1000);
  PixelBytes kept;
  {
    const PixelBudgetScope scope(&budget);
    kept.resize(600);
    EXPECT_EQ(budget.charged(), 600u);
    EXPECT_EQ(error_of([] { PixelBytes more(401); }), "Exceeded memory limit");
    EXPECT_EQ(budget.charged(), 600u);
    const PixelBytes fits(400);
    EXPECT_EQ(budget.charged(), 1000u);
    OperationBudget inner;
    EXPECT_EQ(&inner.budget(), &budget);
  }
  EXPECT_EQ(budget.charged(), 600u);
  EXPECT_EQ(budget.peak(), 1000u);
  std::thread([moved = std::move(kept)]() mutable { moved = PixelBytes(); }).join();
  EXPECT_EQ(budget.charged(), 0u);

  // A buffer that outlives its budget is no longer counted anywhere.
  PixelBytes outlives;
  {
    PixelBudget short_lived;
    const PixelBudgetScope scope(&short_lived);
    outlives.resize(100);
  }
  const PixelBudgetScope scope(&budget);
  outlives = PixelBytes();
  EXPECT_EQ(budget.charged(), 0u);
}

// A template whose header claims 30000 × 30000 pixels (3.6 GB) around a few
// small layers: every operation stops with the reader's text before its
// canvas exists.
TEST(PixelBudget, HugeCanvasStopsEveryOperationBeforeDrawing) {
  const std::vector<std::uint8_t> file = psd::testing::oversized_canvas_template(30000, 30000);
  ASSERT_LT(file.size(), 16u << 10);
  EngineContext engine(2);
  const Executor executor = engine.executor();
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Case> cases = {
      {"read with pixels", [&] { psd::read_document(file, {}, executor); }},
      {"composite",
       [&] {
         const psd::Document document = psd::read_document(file, composite_read_options(), executor);
         CompositeContext context;
         context.fileBytes = file;
         context.executor = executor;
         composite_document(document, context);
       }},
      {"render", [&] { run_render(render_job(file, executor), executor); }},
      {"template thumbnail", [&] { template_thumbnail(file, 320, executor); }},
      {"quick thumbnail", [&] { quick_thumbnail(file, 320, executor); }},
  };
  for (const Case& c : cases) {
    PixelBudget budget;
    const PixelBudgetScope scope(&budget);
    EXPECT_EQ(error_of(c.run), "Exceeded memory limit") << c.name;
    EXPECT_LT(budget.peak(), std::uint64_t{1} << 20) << c.name;  // nothing canvas-sized was allocated
  }
}

// A render needs a fixed amount of pixel memory: with exactly that budget it
// renders the same bytes as with the default one, with a byte less it stops.
TEST(PixelBudget, RenderFitsTheBudgetItNeedsExactly) {
  const std::vector<std::uint8_t> file = psd::testing::oversized_canvas_template(600, 400);
  const auto render = [&](std::uint64_t limit) {
    PixelBudget budget(limit);
    const PixelBudgetScope scope(&budget);
    const RenderResult result = run_render(render_job(file, {}), {});
    return std::pair{result.bytes, budget.peak()};
  };
  const auto [bytes, needed] = render(kPixelBudgetBytes);
  EXPECT_GE(needed, 2u * 600 * 400 * 4);  // the canvas and the placed design at least
  EXPECT_EQ(render(needed).first, bytes);
  EXPECT_EQ(error_of([&] { render(needed - 1); }), "Exceeded memory limit");
}

}  // namespace
}  // namespace quillmere::engine

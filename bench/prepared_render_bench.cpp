// Many designs on one template: N renders through one prepared template
// (read, scanned and its layers below the placement composited once)
// beside N independent renders (each reads, scans and composites the whole
// template), in the same run, to JPEG at the export quality. Prints both
// times, their ratio, and where a prepared render spends its time.
//
//   build/bin/prepared_render_bench TEMPLATE.psd DESIGN.png [N=20] [png|jpg]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/read_file.hpp"
#include "core/hardware_threads.hpp"
#include "engine/codec/image_decoder.hpp"
#include "engine/pipeline/render_pipeline.hpp"
#include "engine/render/mask_field.hpp"

namespace {

using namespace quillmere::engine;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds between the stages a render reports.
struct StageTimes {
  double decode = 0, composite = 0, encode = 0;
};

RenderProgress stage_clock(StageTimes& times) {
  return [&times, last = Clock::now(), stage = std::string()](int, std::string_view next) mutable {
    if (next == stage) return;
    const double elapsed = seconds_since(last);
    if (stage == "decode") times.decode += elapsed;
    if (stage == "render") times.composite += elapsed;
    last = Clock::now();
    stage = std::string(next);
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: prepared_render_bench TEMPLATE.psd DESIGN.png [N=20] [png|jpg]\n");
    return 2;
  }
  const int count = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;
  const std::string extension = argc > 4 ? argv[4] : "jpg";
  EngineContext engine(quillmere::hardware_threads());
  const PixelMemoryScope memory(&engine.pixel_memory());
  const Executor executor = engine.executor();
  const std::vector<std::uint8_t> file = read_bytes(argv[1]);
  DesignInputs designs;
  designs.primary = DesignInput{read_bytes(argv[2]), "image/png", "design.png"};
  RenderSettings settings;
  settings.exportFormat.extension = extension;
  settings.modes.fallback = {"contentFit", "center"};

  // Independent: every render prepares the template from its bytes.
  int width = 0, height = 0;
  const auto independent_start = Clock::now();
  for (int i = 0; i < count; ++i) {
    RenderJob job;
    job.prepare = [&] { return prepare_template(file, argv[1], "template.psd", executor, false); };
    job.readDesigns = [&] { return designs; };
    job.settings = settings;
    const RenderResult result = run_render(job, executor);
    width = result.width, height = result.height;
  }
  const double independent = seconds_since(independent_start);

  // Prepared: one preparation, then only the designs change.
  const auto prepared_start = Clock::now();
  const auto prepare_clock = Clock::now();
  const auto prepared = prepare_template(file, argv[1], "template.psd", executor);
  const double preparation = seconds_since(prepare_clock);
  StageTimes times;
  double total_encode = 0;
  for (int i = 0; i < count; ++i) {
    RenderJob job;
    job.prepare = [&] { return prepared; };
    job.readDesigns = [&] { return designs; };
    job.settings = settings;
    const auto render_start = Clock::now();
    StageTimes one;
    double before_end = 0;
    auto clock = stage_clock(one);
    run_render(job, executor, [&](int percent, std::string_view stage) {
      clock(percent, stage);
      if (stage == "encode") before_end = seconds_since(render_start);
    });
    total_encode += seconds_since(render_start) - before_end;
    times.decode += one.decode;
    times.composite += one.composite;
  }
  const double prepared_total = seconds_since(prepared_start);

  // The placement alone (projecting the design into its quad), as the
  // composite does it for each render.
  const Designs decoded = decode_designs(designs, executor);
  const auto& placement = prepared->placements().front();
  const auto mask = mask_field(*placement.layer, width, height, executor);
  const auto place_start = Clock::now();
  for (int i = 0; i < count; ++i)
    place_design(*placement.layer, *decoded.primary, settings.modes.fallback, width, height, std::nullopt,
                 mask ? &*mask : nullptr, executor);
  const double placing = seconds_since(place_start);

  const double megapixels = static_cast<double>(width) * height / 1e6;
  std::printf("%d renders of a %dx%d template to %s, %u engine threads\n", count, width, height, extension.c_str(),
              engine.threads());
  std::printf("  independent renders  %7.3f s  %6.1f Mpx/s\n", independent, count * megapixels / independent);
  std::printf("  prepared template    %7.3f s  %6.1f Mpx/s  (%.2fx faster)\n", prepared_total,
              count * megapixels / prepared_total, independent / prepared_total);
  std::printf("where a prepared render's time goes (per render):\n");
  std::printf("  preparation (once)   %7.1f ms\n", preparation * 1e3);
  std::printf("  decode design        %7.1f ms\n", times.decode * 1e3 / count);
  std::printf("  composite            %7.1f ms  (of which placement %.1f ms)\n", times.composite * 1e3 / count,
              placing * 1e3 / count);
  std::printf("  encode               %7.1f ms\n", total_encode * 1e3 / count);
  return 0;
}

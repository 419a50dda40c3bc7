// Shrinking a design into a small placement: one bilinear sample per
// output pixel (the lookup as it was) beside the footprint-filtered
// placement, in the same run. For 3-pixel black and white stripes (1500 ×
// 1500) drawn into a square and a perspective quad of about 300 pixels it
// prints the worst standard deviation of grey along a row or column (an
// even mid-tone is near 0) and the best time of each over N placements,
// with the filtered one's ratios against the bilinear one. The filtered
// time is given twice: with the design's levels kept from an earlier
// placement (a batch) and with them built for each placement (a single
// render). An enlarging placement shows the cost where nothing changes.
// Given a template and a design, its first placement in full bleed is
// measured the same way (bench/make_render_template.sh makes the render
// benchmark's pair).
//
//   build/bin/shrink_bench [N=10] [TEMPLATE.psd DESIGN.png]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <vector>

#include "bench/best_seconds.hpp"
#include "bench/read_file.hpp"
#include "core/hardware_threads.hpp"
#include "engine/codec/image_decoder.hpp"
#include "engine/pipeline/prepared_template.hpp"
#include "engine/render/placement.hpp"
#include "engine/render/projection.hpp"
#include "engine/render/testing/stripes.hpp"

namespace {

using namespace quillmere::engine;
using Quad = std::array<DocPoint, 4>;

psd::Layer placed_layer(const Quad& quad, const Raster8& design) {
  psd::Layer layer;
  layer.name = "Design";
  layer.placedLayer = psd::PlacedLayer{};
  for (const DocPoint& point : quad)
    layer.placedLayer->transform.insert(layer.placedLayer->transform.end(), {point.x, point.y});
  layer.placedLayer->width = design.width;
  layer.placedLayer->height = design.height;
  return layer;
}

void compare(const char* name, const psd::Layer& layer, const Design& design, int width, int height, int runs,
             const Executor& executor) {
  const Quad quad = *psd::placed_quad(*layer.placedLayer);
  const auto envelope = psd::envelope_of(layer.placedLayer->warp);
  const auto bilinear = [&](double u, double v) {
    return lookup_bilinear(design.pixels, u * design.pixels.width - 0.5, v * design.pixels.height - 0.5);
  };
  const PlacementMode mode{"fullBleed", "center"};
  const auto plain_placement = [&] { return project(bilinear, quad, envelope, width, height, executor); };
  const auto filtered_placement = [&](const Design& d) {
    return place_design(layer, d, mode, width, height, std::nullopt, nullptr, executor);
  };
  const double plain_deviation = testing::evenness(plain_placement()).worstDeviation;
  const double filtered_deviation = testing::evenness(filtered_placement(design)).worstDeviation;
  const double plain = best_seconds(runs, [&] { plain_placement(); });
  const double kept = best_seconds(runs, [&] { filtered_placement(design); });
  const double fresh = best_seconds(runs, [&] {
    const Design copy = design;  // a copy keeps no levels
    filtered_placement(copy);
  });
  const double copying = best_seconds(runs, [&] { const Design copy = design; });
  std::printf("%s\n", name);
  std::printf("  worst row/column deviation  bilinear %6.2f  filtered %6.2f  (%.3fx)\n", plain_deviation,
              filtered_deviation, filtered_deviation / std::max(plain_deviation, 1e-9));
  std::printf("  time  bilinear %7.2f ms  filtered %7.2f ms (%.2fx)  with levels built %7.2f ms (%.2fx)\n", plain * 1e3,
              kept * 1e3, kept / plain, (fresh - copying) * 1e3, (fresh - copying) / plain);
}

void compare(const char* name, const Design& design, const Quad& quad, int runs, const Executor& executor) {
  compare(name, placed_layer(quad, design.pixels), design, 1000, 1000, runs, executor);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  EngineContext engine(quillmere::hardware_threads());
  const PixelMemoryScope memory(&engine.pixel_memory());
  const Executor executor = engine.executor();
  std::printf("best of %d placements, %u engine threads\n", runs, engine.threads());
  const Design large = make_design(testing::stripes(1500, 3, true));
  compare("1500 px stripes into a 300 px square", large, Quad{{{10, 10}, {310, 10}, {310, 310}, {10, 310}}}, runs,
          executor);
  compare("1500 px stripes into a perspective quad", large, Quad{{{20, 10}, {300, 40}, {290, 260}, {0, 300}}}, runs,
          executor);
  const Design small = make_design(testing::stripes(150, 3, true));
  compare("150 px stripes enlarged into 900 px", small, Quad{{{0, 0}, {900, 0}, {900, 900}, {0, 900}}}, runs, executor);
  if (argc > 3) {
    const auto prepared = prepare_template(read_bytes(argv[2]), argv[2], "template.psd", executor);
    if (prepared->placements().empty()) {
      std::fprintf(stderr, "%s has no placement\n", argv[2]);
      return 1;
    }
    const Design design = make_design(decode_image(read_bytes(argv[3]), "image/png", executor));
    const psd::Document& document = prepared->document();
    std::printf("(below, the deviations measure the design's own detail, not stripes)\n");
    compare("the template's first placement in full bleed", *prepared->placements().front().layer, design,
            static_cast<int>(document.width), static_cast<int>(document.height), runs, executor);
  }
  return 0;
}

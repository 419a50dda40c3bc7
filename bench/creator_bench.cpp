// The creator's native work, each beside a baseline in the same run:
//
// - the live preview of a 1600 × 1200 photo (shown at 843 × 632, the
//   preview's 533,200-pixel bound) with two warped placements of
//   1500 × 1500 designs, on one thread and on all cores, beside one copy of
//   the preview photo (what every preview starts from);
// - saving a 6000 × 4000 photo with three placements (flat, a 7 × 7 quilt
//   warp and a displaced 73 × 73 mesh) and 2000 × 2000 designs as a
//   template, beside packing the photo's channels alone (the least a save
//   writes: the photo is both the bottom layer and the merged image).
//
//   build/bin/creator_bench
#include <benchmark/benchmark.h>

#include <thread>

#include "engine/creator/preview_composite.hpp"
#include "engine/creator/template_writer.hpp"
#include "engine/psd/rle_encoding.hpp"

namespace {

using namespace quillmere::engine;
using namespace quillmere::engine::creator;

unsigned all_cores() {
  return std::max(1u, std::thread::hardware_concurrency());
}

// A textured photo, so the packed channels are not one long run.
Raster8 photo(int width, int height) {
  Raster8 r;
  r.width = width;
  r.height = height;
  r.data.assign(static_cast<std::size_t>(width) * height * 4, 255);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = r.pixel(x, y);
      const int weave = ((x / 7 + y / 7) % 2) * 40;
      p[0] = static_cast<std::uint8_t>(120 + weave + (x + y) % 50);
      p[1] = static_cast<std::uint8_t>(p[0] - 10);
      p[2] = static_cast<std::uint8_t>(p[0] - 20 + (x * 7 + y * 3) % 5);
    }
  return r;
}

Design design(int side) {
  Raster8 r = photo(side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) r.pixel(x, y)[0] = static_cast<std::uint8_t>((x / 40 + y / 40) % 2 ? 230 : 30);
  return make_design(std::move(r));
}

WarpMesh bowed(int patches) {
  WarpMesh mesh = flat_mesh(patches, patches);
  for (int r = 1; r < mesh.rows - 1; ++r)
    for (int c = 0; c < mesh.cols; ++c) mesh.points[static_cast<std::size_t>(r * mesh.cols + c)].y += 0.04;
  return mesh;
}

CreatorPlacement placement(const std::string& id, std::array<DocPoint, 4> quad, std::optional<WarpMesh> warp) {
  CreatorPlacement p;
  p.id = id;
  p.label = id;
  p.targetQuad = quad;
  p.warp = std::move(warp);
  p.blendMode = "multiply";
  p.opacity = 0.94;
  return p;
}

void BM_PreviewPhotoCopy(benchmark::State& state) {
  const auto [width, height] = preview_size(1600, 1200);
  const Raster8 preview = photo(width, height);
  for (auto _ : state) {
    Raster8 copy;
    copy.width = preview.width, copy.height = preview.height;
    copy.data = preview.data;
    benchmark::DoNotOptimize(copy.data.data());
  }
}

void BM_PreviewComposite(benchmark::State& state) {
  EngineContext context(static_cast<unsigned>(state.range(0)));
  const Executor executor(&context, nullptr);
  const auto [width, height] = preview_size(1600, 1200);
  const Raster8 preview = photo(width, height);
  const Design shown = design(1500);
  const std::vector<CreatorPlacement> placements = {
      placement("a", {{{180, 220}, {760, 260}, {740, 900}, {200, 940}}}, bowed(2)),
      placement("b", {{{880, 300}, {1420, 280}, {1440, 1000}, {860, 980}}}, bowed(3))};
  const std::map<std::string, const Design*> designs{{"a", &shown}, {"b", &shown}};
  for (auto _ : state) {
    Raster8 canvas;
    canvas.width = preview.width, canvas.height = preview.height;
    canvas.data = preview.data;
    composite_placements(canvas, 1600, 1200, placements, designs, "center", executor);
    benchmark::DoNotOptimize(canvas.data.data());
  }
}

const Raster8& big_photo() {
  static const Raster8 raster = photo(6000, 4000);
  return raster;
}

void BM_PackPhotoChannels(benchmark::State& state) {
  EngineContext context(all_cores());
  const Executor executor(&context, nullptr);
  const Raster8& p = big_photo();
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {  // the layer and the merged image
      std::vector<psd::SamplePlane> planes;
      for (int c = 0; c < 3; ++c) planes.push_back({p.data.data() + c, 4, 6000 * 4});
      auto packed = psd::rle_planes(planes, 6000, 4000, executor);
      benchmark::DoNotOptimize(packed.data());
    }
  }
}

void BM_SaveTemplate(benchmark::State& state) {
  EngineContext context(all_cores());
  const Executor executor(&context, nullptr);
  const Design shown = design(2000);
  const DisplacementMap map = build_displacement_map(big_photo(), executor);
  CreatorPlacement displaced = placement("c", {{{4100, 600}, {5600, 700}, {5500, 2600}, {4000, 2500}}}, std::nullopt);
  displaced.displacement = true;
  displaced.warp = displaced_mesh(map, displaced.targetQuad, nullptr, 100);
  TemplateRequest request;
  request.width = 6000;
  request.height = 4000;
  request.background = big_photo();
  request.placements = {placement("a", {{{400, 500}, {1900, 500}, {1900, 2400}, {400, 2400}}}, std::nullopt),
                        placement("b", {{{2200, 800}, {3700, 900}, {3600, 3300}, {2300, 3200}}}, bowed(2)), displaced};
  request.designs = CreatorDesigns{&shown, {}};
  request.alignment = "center";
  for (auto _ : state) {
    auto bytes = write_creator_template(request, executor);
    benchmark::DoNotOptimize(bytes.data());
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
  }
}

}  // namespace

BENCHMARK(BM_PreviewPhotoCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewComposite)
    ->Arg(1)
    ->Arg(static_cast<int>(all_cores()))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PackPhotoChannels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveTemplate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();

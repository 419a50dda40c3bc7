// The creator's displacement map of a 6000 × 4000 photo (shrunk to 1200 ×
// 800, then band-passed), on one thread and on all cores, beside the least
// any map costs in the same run: one luminance pass over the photo. Also
// one displaced 73 × 73 mesh, which the creator asks for while a placement
// is dragged.
//
//   build/bin/displacement_bench
#include <benchmark/benchmark.h>

#include <thread>

#include "engine/creator/displacement.hpp"
#include "engine/parallel/executor.hpp"

namespace {

using namespace quillmere::engine;

const Raster8& photo() {
  static const Raster8 raster = [] {
    Raster8 r;
    r.width = 6000;
    r.height = 4000;
    r.data.assign(static_cast<std::size_t>(r.width) * r.height * 4, 255);
    // A woven texture with a soft light fall-off, so the blurs have something to find.
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) {
        std::uint8_t* p = r.pixel(x, y);
        const int weave = ((x / 7 + y / 7) % 2) * 40;
        const auto v = static_cast<std::uint8_t>(120 + weave + (x + y) % 50);
        p[0] = v;
        p[1] = static_cast<std::uint8_t>(v - 10);
        p[2] = static_cast<std::uint8_t>(v - 20);
      }
    return r;
  }();
  return raster;
}

void BM_LuminancePass(benchmark::State& state) {
  const Raster8& p = photo();
  for (auto _ : state) {
    double sum = 0;
    for (std::size_t i = 0; i < p.data.size(); i += 4)
      sum += (0.2126 * p.data[i] + 0.7152 * p.data[i + 1] + 0.0722 * p.data[i + 2]) * p.data[i + 3] / 255.0;
    benchmark::DoNotOptimize(sum);
  }
}

void BM_DisplacementMap(benchmark::State& state) {
  const unsigned threads = static_cast<unsigned>(state.range(0));
  EngineContext context(threads);
  const Executor executor(&context, nullptr);
  for (auto _ : state) {
    auto map = creator::build_displacement_map(photo(), executor);
    benchmark::DoNotOptimize(map.values.data());
  }
}

void BM_DisplacedMesh(benchmark::State& state) {
  EngineContext context(std::max(1u, std::thread::hardware_concurrency()));
  const creator::DisplacementMap map = creator::build_displacement_map(photo(), Executor(&context, nullptr));
  const std::array<creator::DocPoint, 4> quad{{{1500, 900}, {4300, 1100}, {4200, 3200}, {1400, 3000}}};
  const creator::WarpMesh warp = creator::flat_mesh(2, 2);
  for (auto _ : state) {
    auto mesh = creator::displaced_mesh(map, quad, &warp, 100);
    benchmark::DoNotOptimize(mesh->points.data());
  }
}

}  // namespace

BENCHMARK(BM_LuminancePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplacementMap)
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DisplacedMesh)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

// Blend-mode kernels in Mpx/s: source-over of a 1024 × 1024 RGBA layer at
// 75 % strength onto an opaque backdrop, per mode, on one thread and on all
// cores (rows split between threads).
//
//   build/bin/blend_bench [--benchmark_filter=multiply]
#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/render/blend.hpp"

namespace {

using namespace quillmere::engine;

// Times one row-blending kernel over a fixed pair of generated images. main registers each
// computed blend mode twice, single-threaded and with one thread per core, and BM_SourceOver hands
// rows to composite_rows either directly or through freshly started threads. The source and
// backdrop are shared and read-only, while each benchmark run blends into its own copy of the
// backdrop.
constexpr int kSide = 1024;

struct Buffers {
  std::vector<std::uint8_t> source, backdrop;
  Buffers() : source(kSide * kSide * 4), backdrop(kSide * kSide * 4) {
    for (std::size_t i = 0; i < source.size(); ++i) {
      source[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 11);
      backdrop[i] = static_cast<std::uint8_t>((i * 40503u) >> 5);
    }
    // Overwrites every fourth byte, the alpha, so the backdrop is opaque; the source keeps its
    // varying alpha.
    for (std::size_t p = 3; p < backdrop.size(); p += 4) backdrop[p] = 255;
  }
};

void composite_rows(const Buffers& buffers, std::vector<std::uint8_t>& target, BlendMode mode, int first, int last) {
  for (int y = first; y < last; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * kSide * 4;
    source_over_row(target.data() + at, buffers.source.data() + at, kSide, 0.75, mode, false);
  }
}

void BM_SourceOver(benchmark::State& state, BlendMode mode, int threads) {
  static const Buffers buffers;
  std::vector<std::uint8_t> target = buffers.backdrop;
  for (auto _ : state) {
    if (threads == 1) {
      composite_rows(buffers, target, mode, 0, kSide);
    } else {
      std::vector<std::thread> workers;
      // The bands meet without overlap, so the threads need no lock: with 3 threads they are rows
      // 0–341, 341–682 and 682–1024, each end exclusive.
      for (int t = 0; t < threads; ++t)
        workers.emplace_back(composite_rows, std::cref(buffers), std::ref(target), mode, kSide * t / threads,
                             kSide * (t + 1) / threads);
      for (auto& worker : workers) worker.join();
    }
    benchmark::DoNotOptimize(target.data());
  }
  // kIsRate divides by elapsed time, which UseRealTime makes wall time, so work on other threads
  // is rated properly. A pass is about 1.05 Mpx, so 10 ms gives roughly 105 Mpx/s.
  state.counters["Mpx/s"] = benchmark::Counter(
      static_cast<double>(kSide) * kSide * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (std::size_t i = 0; i < kComputedBlendModeCount; ++i) {
    const auto mode = static_cast<BlendMode>(i);
    const std::string name(blend_mode_name(mode));
    benchmark::RegisterBenchmark((name + "/1-thread").c_str(), BM_SourceOver, mode, 1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/" + std::to_string(cores) + "-threads").c_str(), BM_SourceOver, mode, cores)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

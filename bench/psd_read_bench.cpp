// PSD reading speed, single-threaded, on the files named on the command line:
//
//   build/bin/psd_read_bench FILE... [benchmark flags]
//
// For each file: a full read with layer pixels (the render-time options), in
// MB/s of file and Mpx/s of layer pixels, and the structure-only read of the
// template scan, in milliseconds. bench/psd_read.sh runs it beside psd-tools.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/psd/reader.hpp"

namespace {

using namespace quillmere::engine::psd;

std::uint64_t layer_pixels(const std::vector<Layer>& layers) {
  std::uint64_t pixels = 0;
  for (const auto& layer : layers) {
    if (layer.imageData) pixels += static_cast<std::uint64_t>(layer.imageData->width) * layer.imageData->height;
    if (layer.children) pixels += layer_pixels(*layer.children);
  }
  return pixels;
}

void full_read(benchmark::State& state, const std::vector<std::uint8_t>* bytes) {
  ReadOptions options;
  options.skipCompositeImageData = options.skipThumbnail = options.skipLinkedFilesData = true;
  options.useImageData = true;
  std::uint64_t pixels = 0;
  for (auto _ : state) {
    const Document document = read_document(*bytes, options);
    pixels = layer_pixels(document.children);
    benchmark::DoNotOptimize(document.children.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
  state.counters["Mpx/s"] = benchmark::Counter(
      static_cast<double>(pixels) * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void scan_read(benchmark::State& state, const std::vector<std::uint8_t>* bytes) {
  ReadOptions options;
  options.skipCompositeImageData = options.skipLayerImageData = options.skipThumbnail = true;
  options.skipLinkedFilesData = true;
  for (auto _ : state) {
    const Document document = read_document(*bytes, options);
    benchmark::DoNotOptimize(document.children.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  static std::vector<std::vector<std::uint8_t>> files;
  files.reserve(static_cast<std::size_t>(argc));
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) continue;
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::string name = std::filesystem::path(argv[i]).filename().string();
    benchmark::RegisterBenchmark(("full/" + name).c_str(), full_read, &files.back())
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("scan/" + name).c_str(), scan_read, &files.back())
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: psd_read_bench FILE... [benchmark flags]\n");
    return 2;
  }
  {
    // The very first read of the process maps all its memory fresh; later
    // reads reuse freed pixel blocks, as the templates of a batch do.
    ReadOptions options;
    options.skipCompositeImageData = options.skipThumbnail = options.skipLinkedFilesData = true;
    options.useImageData = true;
    const auto start = std::chrono::steady_clock::now();
    { const Document document = read_document(files.front(), options); }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "first read of %s (memory mapped fresh): %.1f ms\n", argv[1], ms);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

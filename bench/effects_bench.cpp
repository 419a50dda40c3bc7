// What layer effects cost: the composite of a file with its effects beside
// the same composite with every layer's effects switched off, in the same
// run (best of N, on all the machine's threads), and their ratio. Layers
// whose effects are not drawn are hidden in both. Without a file it takes
// the shared fixture with the most effects (psd-tools/layer_effects.psd:
// eleven effect layers at 800 × 640).
//
//   build/bin/effects_bench [N=10] [FILE.psd]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "bench/best_seconds.hpp"
#include "bench/read_file.hpp"
#include "core/hardware_threads.hpp"
#include "engine/psd/reader.hpp"
#include "engine/render/compositor.hpp"
#include "engine/render/template_scan.hpp"

namespace {

using namespace quillmere::engine;

// Hides layers whose effects are refused; with `off`, switches every
// layer's effects off. Returns the number of layers drawing effects.
int prepare(std::vector<psd::Layer>& layers, bool off) {
  int drawing = 0;
  for (auto& layer : layers) {
    if (layer.children) drawing += prepare(*layer.children, off);
    if (!refused_effect_labels(layer).empty()) layer.hidden = true;
    if (!layer.hidden && layer_draws_effects(layer)) ++drawing;
    if (off && layer.effects) layer.effects->disabled = true;
  }
  return drawing;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const char* shared = std::getenv("QUILLMERE_SHARED_DIR");
  const std::string fallback =
      std::string(shared ? shared : QUILLMERE_DEFAULT_SHARED_DIR) + "/fixtures/psd/psd-tools/layer_effects.psd";
  const std::string path = argc > 2 ? argv[2] : fallback;
  const auto bytes = read_bytes(path.c_str());
  EngineContext engine(quillmere::hardware_threads());
  const Executor executor = engine.executor();
  psd::Document with = psd::read_document(bytes, composite_read_options(), executor);
  psd::Document without = with;
  const int drawing = prepare(with.children, false);
  prepare(without.children, true);
  CompositeContext context;
  context.fileBytes = bytes;
  context.executor = executor;
  const double effects = best_seconds(runs, [&] { composite_document(with, context); });
  const double plain = best_seconds(runs, [&] { composite_document(without, context); });
  std::printf("%s: %u x %u, %d layers drawing effects, %u threads, best of %d\n", path.c_str(), with.width, with.height,
              drawing, engine.threads(), runs);
  std::printf("  composite with effects     %8.2f ms\n", effects * 1e3);
  std::printf("  composite, effects off     %8.2f ms\n", plain * 1e3);
  std::printf("  ratio                      %8.2f\n", plain > 0 ? effects / plain : 0.0);
  return 0;
}

// libFuzzer entry for the PSD reader: any input must read or fail with an
// EngineError; a crash, hang, leak or sanitizer report is a bug.
//
//   CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUILLMERE_FUZZ=ON
//   cmake --build build-fuzz --target psd_reader_fuzzer
//   build-fuzz/bin/psd_reader_fuzzer -max_total_time=600 ../shared/fixtures/psd
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/psd/reader.hpp"
#include "engine/psd/resource_finder.hpp"
#include "engine/render/compositor.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  quillmere::engine::psd::probe_header(bytes);
  quillmere::engine::psd::find_icc_profile(bytes);
  quillmere::engine::psd::find_xmp(bytes);
  for (bool pixels : {false, true}) {
    quillmere::engine::psd::ReadOptions options;
    options.skipLayerImageData = !pixels;
    options.skipCompositeImageData = !pixels;
    options.useImageData = pixels;
    try {
      quillmere::engine::psd::read_document(bytes, options);
    } catch (const quillmere::engine::EngineError&) {
    }
  }
  // Layers decoded just before they are drawn, from the same bytes
  // (small documents only, so the fuzzer's memory limit holds).
  try {
    const auto document = quillmere::engine::psd::read_document(bytes, quillmere::engine::composite_read_options());
    if (static_cast<std::uint64_t>(document.width) * document.height <= 1u << 20) {
      quillmere::engine::CompositeContext context;
      context.fileBytes = bytes;
      quillmere::engine::composite_document(document, context);
    }
  } catch (const quillmere::engine::EngineError&) {
  }
  return 0;
}

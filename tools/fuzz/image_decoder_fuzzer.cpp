// libFuzzer entry for everything that parses a design or an exported file:
// the PNG, JPEG, WEBP and SVG decoders, the chunk and segment readers and
// editors, the export pass and the saved-alignment metadata. Any input must
// decode or fail with an EngineError; a crash, hang, leak or sanitizer
// report is a bug.
//
//   CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUILLMERE_FUZZ=ON
//   cmake --build build-fuzz --target image_decoder_fuzzer
//   build-fuzz/bin/image_decoder_fuzzer -max_total_time=600 -rss_limit_mb=4096
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/codec/export_pass.hpp"
#include "engine/codec/image_decoder.hpp"
#include "engine/codec/image_metadata.hpp"
#include "engine/engine_error.hpp"
#include "engine/render/template_alignment.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace engine = quillmere::engine;
  const std::span<const std::uint8_t> bytes(data, size);
  for (const char* mime : {"image/png", "image/jpeg", "image/webp", "image/svg+xml"}) {
    try {
      engine::decode_image(bytes, mime);
    } catch (const engine::EngineError&) {
    }
  }
  engine::read_png_icc(bytes);
  engine::read_jpeg_icc(bytes);
  engine::remove_jpeg_icc(bytes);
  const std::uint8_t profile[3] = {1, 2, 3};
  for (const char* extension : {"png", "jpg", "webp"}) {
    engine::embed_icc(engine::write_dpi(bytes, extension, 300), extension, profile);
    try {
      engine::export_pass(bytes, extension, 72.0, "high");
    } catch (const engine::EngineError&) {
    }
  }
  try {
    engine::read_template_alignment(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const engine::EngineError&) {
  }
  return 0;
}

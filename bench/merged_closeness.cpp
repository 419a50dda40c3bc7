// How close images (renders of a template, e.g. with `quillmere-engine
// render TEMPLATE OUT.png --embedded-designs`) come to the template's own
// merged image: share of pixels within ±2 levels, mean and largest
// difference, as `quillmere-engine fidelity` scores composites. Renders of
// the same template by two builds, scored in one run, show what a change
// did to them.
//
//   build/bin/merged_closeness TEMPLATE.psd IMAGE.png...
//
// Exit 3 when the template has no merged image of its own (a placeholder).
#include <cstdio>
#include <utility>
#include <vector>

#include "bench/read_file.hpp"
#include "engine/codec/image_decoder.hpp"
#include "engine/engine_error.hpp"
#include "engine/psd/reader.hpp"
#include "engine/psd/resource_finder.hpp"
#include "engine/render/compositor.hpp"
#include "engine/render/merged_image_closeness.hpp"

using namespace quillmere::engine;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: merged_closeness TEMPLATE.psd IMAGE.png...\n");
    return 2;
  }
  try {
    psd::ReadOptions options = composite_read_options();
    options.skipCompositeImageData = false;
    const std::vector<std::uint8_t> bytes = read_bytes(argv[1]);
    // A placeholder left by an editor that saved without its composite is
    // no judge of anything.
    if (!psd::has_real_merged_image(bytes)) {
      std::fprintf(stderr, "%s: no merged image of its own\n", argv[1]);
      return 3;
    }
    const psd::Document document = psd::read_document(bytes, options);
    if (!document.imageData) {
      std::fprintf(stderr, "%s: no merged image\n", argv[1]);
      return 1;
    }
    const psd::Raster merged = psd::to_8bit(*document.imageData);
    for (int i = 2; i < argc; ++i) {
      Raster8 image = decode_image_as_stored(read_bytes(argv[i]), "image/png");
      if (image.width != static_cast<int>(merged.width) || image.height != static_cast<int>(merged.height)) {
        std::printf("%s: %dx%d, the merged image is %ux%u\n", argv[i], image.width, image.height, merged.width,
                    merged.height);
        continue;
      }
      const Closeness closeness = compare_with_merged(std::move(image), merged);
      std::printf("%s: %.3f%% within 2 levels, mean difference %.3f, largest %d\n", argv[i], closeness.share,
                  closeness.mean, closeness.largest);
    }
  } catch (const EngineError& error) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
    return 1;
  }
  return 0;
}

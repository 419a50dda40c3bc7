/*
 * Builds one design per placed layer from the content embedded in the template itself. The
 * template's bytes are parsed again here, each placement is matched to a linked file by id, and
 * that file is either composited as a document or decoded as an image. The first placement without
 * content fails the whole call.
 */
#include <algorithm>

#include "engine/codec/image_decoder.hpp"
#include "engine/engine_error.hpp"
#include "engine/pipeline/render_pipeline.hpp"
#include "engine/psd/reader.hpp"
#include "engine/render/compositor.hpp"

namespace quillmere::engine {

Designs embedded_designs(const PreparedTemplate& prepared, const Executor& executor) {
  // The prepared document leaves linked files out; only this road needs them.
  psd::ReadOptions options;
  options.skipCompositeImageData = options.skipThumbnail = options.skipLayerImageData = true;
  const psd::Document document = psd::read_document(prepared.bytes(), options, executor);
  Designs designs;
  int n = 0;
  // Counting from 1 along the same walk as prepare_template gives each layer the same
  // "placement-<n>" id there and here.
  for (const psd::Layer* layer : placed_layers_in_order(document.children)) {
    const std::string id = "placement-" + std::to_string(++n);
    const auto& linked_id = layer->placedLayer->id;
    const auto file = std::find_if(document.linkedFiles.begin(), document.linkedFiles.end(),
                                   [&](const psd::LinkedFile& f) { return linked_id && f.id == *linked_id; });
    if (file == document.linkedFiles.end() || file->data.empty())
      throw EngineError("Placement \"" + layer->name + "\" has no embedded content");
    const auto& data = file->data;
    // The leading bytes decide, not the file name; the size check keeps the comparison inside data
    // shorter than four bytes.
    if (data.size() >= 4 && std::equal(data.begin(), data.begin() + 4, "8BPS")) {
      const auto inner = psd::read_document(data, composite_read_options(), executor);
      CompositeContext context;
      context.fileBytes = data;
      context.executor = executor;
      designs.byPlacementId.emplace(id,
                                    std::make_shared<const Design>(make_design(composite_document(inner, context))));
    } else {
      designs.byPlacementId.emplace(
          id, std::make_shared<const Design>(make_design(decode_image(data, design_mime_type(file->name), executor))));
    }
  }
  return designs;
}

}  // namespace quillmere::engine

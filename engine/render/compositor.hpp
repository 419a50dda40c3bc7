#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "engine/parallel/executor.hpp"
#include "engine/psd/document.hpp"
#include "engine/raster8.hpp"
#include "engine/render/mask_field.hpp"

namespace quillmere::engine {

// What a composite needs besides the document.
struct CompositeContext {
  // Where pixel loops run, and the cancellation they honour between bands
  // and between layers.
  Executor executor;
  // Called with 0..100 after each top-level entry (not per pixel).
  std::function<void(int percent)> progress;
  // The file the document was read from, when it was read with
  // deferLayerImageData: each layer is decoded just before it is drawn and
  // released after, so only one layer's pixels are held at a time.
  std::span<const std::uint8_t> fileBytes;
  // A render's designs: the placed raster standing in for a placed layer,
  // or nothing to show the layer's own stored pixels (as in a template
  // thumbnail, where this is left empty). `mask` is the layer's mask field
  // (built once per layer and shared with the compositor), or null.
  std::function<std::optional<Raster8>(const psd::Layer& layer, const MaskField* mask)> placedRaster;
  // Only the top-level entries from index `beginAt` (an entry's base, never
  // a clipped layer) up to `endBefore` are drawn, onto a copy of
  // `startRaster` when given: a render that reuses the composite of the
  // entries below its designs starts where that composite ended. Progress
  // still counts every top-level entry.
  std::size_t beginAt = 0, endBefore = static_cast<std::size_t>(-1);
  const Raster8* startRaster = nullptr;
};

// Flattens the layer tree into one document-size RGBA raster: pixel layers,
// isolated and pass-through groups, clipping groups, masks with feather,
// the 26 blend modes, opacity and fill opacity, solid and gradient fills,
// Levels and legacy Brightness/Contrast. Placed layers show their stored
// pixels (designs arrive with the placement stage); a design standing in
// for one goes through the layer's smart filters (smart_filters.hpp). Layer effects and other
// content the scan refuses stop the composite with an EngineError naming
// the layer. The document must have been read with layer pixels.
// Every raster it makes (the canvas, group rasters covering what their
// layers reach, decoded layers, fills, designs) is charged to the
// operation's pixel budget; a canvas the budget cannot hold fails with
// "Exceeded memory limit" before anything is drawn.
Raster8 composite_document(const psd::Document& document, const CompositeContext& context = {});

// The index of the first top-level entry (a base with its clipped layers)
// that holds one of `layers` at any depth, or the number of top-level
// layers when none does: every entry below it draws the same pixels
// whatever the designs are.
std::size_t first_entry_holding(const psd::Document& document, const std::vector<const psd::Layer*>& layers);

// How a document is read for compositing: layer pixels located, to be
// decoded as they are drawn (pass the file as CompositeContext::fileBytes),
// and no merged image, thumbnail or linked-file data.
psd::ReadOptions composite_read_options();

}  // namespace quillmere::engine

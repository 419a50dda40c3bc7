#pragma once

// Saving and previewing creator documents natively: the photo and designs
// are read from their paths (and kept, see CreatorPhotos), placements with
// displacement on get their displaced copies, then the engine writes the
// template or composites the preview.

#include <cstdint>
#include <variant>
#include <vector>

#include "core/creator/creator_photos.hpp"
#include "core/creator/creator_requests.hpp"
#include "core/outcome.hpp"
#include "engine/parallel/executor.hpp"

namespace quillmere::creator {

// Why a document was not saved: the writer's text, and whether it is the
// document itself that cannot be saved (the writer's own checks) rather
// than a failure on the way.
struct SaveFailure {
  std::string text;
  bool capability = false;
};

class CreatorTemplates {
 public:
  CreatorTemplates(engine::EngineContext& engine, CreatorPhotos& photos) : engine_(engine), photos_(photos) {}

  // The placements as they are saved and previewed: a placement with
  // displacement on has the displaced 73 × 73 mesh (from the photo's `map`)
  // as its warp and its own mesh as the recipe's base (at strength 0 it
  // keeps its mesh).
  static Outcome<std::vector<engine::creator::CreatorPlacement>> displaced_placements(
      const CreatorDocument& document, const engine::creator::DisplacementMap* map);

  // The PSD file, or why not. The save's rasters share one pixel budget.
  std::variant<std::vector<std::uint8_t>, SaveFailure> encode(const CreatorDocument& document);

  // The photo at preview size (at most 533,200 pixels) with every
  // placement's design (its own, else the document's) drawn in.
  Outcome<engine::Raster8> preview(const CreatorDocument& document);

 private:
  engine::EngineContext& engine_;
  CreatorPhotos& photos_;
};

}  // namespace quillmere::creator

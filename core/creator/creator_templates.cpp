/*
 * Turns a creator document into an encoded template or a preview raster. Both paths go in the same
 * order: open a pixel budget, fetch the photo through the `CreatorPhotos` reference, give
 * displaced placements their new warps, load the designs, then call the engine. The first step
 * that fails ends the call with its text. The document itself is never changed, so the same one
 * can be previewed and saved in turn.
 */
#include "core/creator/creator_templates.hpp"

#include <algorithm>
#include <map>
#include <memory>

#include "engine/creator/preview_composite.hpp"
#include "engine/creator/template_writer.hpp"
#include "engine/engine_error.hpp"
#include "engine/pixel_budget.hpp"

namespace quillmere::creator {
namespace {

using engine::creator::CreatorPlacement;

// Every placement's design, decoded once, by placement id; none for a
// placement without one.
Outcome<std::map<std::string, std::shared_ptr<const engine::Design>>> designs_of(const CreatorDocument& document,
                                                                                 CreatorPhotos& photos) {
  std::map<std::string, std::shared_ptr<const engine::Design>> designs;
  for (const CreatorPlacement& placement : document.placements) {
    const auto own = document.placementDesigns.find(placement.id);
    // A placement's own design wins over the document's. With neither, the placement gets no entry
    // in the map, which is not a failure.
    const std::optional<std::filesystem::path> path =
        own != document.placementDesigns.end() ? std::optional(own->second) : document.designPath;
    if (!path) continue;
    auto design = photos.design(*path);
    if (!design) return Failure{design.error()};
    designs[placement.id] = std::move(design.value());
  }
  return designs;
}

// Whether any placement is displaced (and so needs the photo's map).
bool displaces(const CreatorDocument& document) {
  // Uses the same test as `displaced_placements`, so the map is requested exactly when a placement
  // will read it. A placement with displacement on at strength 0 does not count.
  return std::any_of(document.placements.begin(), document.placements.end(),
                     [](const CreatorPlacement& p) { return p.displacement && p.displacementStrength > 0; });
}

}  // namespace

Outcome<std::vector<CreatorPlacement>> CreatorTemplates::displaced_placements(
    const CreatorDocument& document, const engine::creator::DisplacementMap* map) {
  // Works on a copy, so each call starts from the user's own meshes and displacement is never
  // applied on top of an earlier result.
  std::vector<CreatorPlacement> placements = document.placements;
  for (CreatorPlacement& placement : placements) {
    if (!placement.displacement) continue;
    // Must come before `warp` is overwritten below, or the user's own mesh would be lost. It is
    // also set at strength 0, where `warp` then stays as it was.
    placement.displacementBaseWarp = placement.warp;
    if (placement.displacementStrength <= 0 || !map) continue;
    try {
      // A null pointer tells the engine the placement has no mesh of its own. An empty result
      // leaves `warp` untouched.
      if (auto mesh = engine::creator::displaced_mesh(
              *map, placement.targetQuad, placement.warp ? &*placement.warp : nullptr, placement.displacementStrength))
        placement.warp = std::move(*mesh);
    } catch (const engine::EngineError& failure) {
      return Failure{failure.what()};
    }
  }
  return placements;
}

std::variant<std::vector<std::uint8_t>, SaveFailure> CreatorTemplates::encode(const CreatorDocument& document) {
  // Every raster of the save shares one budget: a document that would need
  // more stops with "Exceeded memory limit".
  engine::PixelBudget budget;
  // Opened before the photo is fetched and held until return, so the steps below run inside it.
  // Declared after `budget`, it is destroyed first and never outlives what it points to.
  const engine::PixelBudgetScope budget_scope(&budget);
  auto parts = photos_.photo(document.photoPath, displaces(document), false);
  if (!parts) return SaveFailure{parts.error()};
  const auto& photo = parts.value().pixels;
  auto placements = displaced_placements(document, parts.value().map.get());
  if (!placements) return SaveFailure{placements.error()};
  auto designs = designs_of(document, photos_);
  if (!designs) return SaveFailure{designs.error()};

  engine::creator::TemplateRequest request;
  request.width = photo->width;
  request.height = photo->height;
  request.background = *photo;
  request.placements = std::move(placements.value());
  if (!designs.value().empty()) {
    engine::creator::CreatorDesigns chosen;
    // These are bare pointers. `designs` keeps the shared ownership and must stay alive until the
    // writer has returned.
    for (const auto& [id, design] : designs.value()) chosen.placementDesigns[id] = design.get();
    request.designs = std::move(chosen);
  }
  request.alignment = document.alignment;
  try {
    return engine::creator::write_creator_template(request, engine_.executor());
  } catch (const engine::creator::PsdCapabilityError& failure) {
    // Only this branch sets `capability`, telling the caller that the document itself cannot be
    // saved; the other failures leave it false.
    return SaveFailure{failure.what(), true};
  } catch (const engine::EngineError& failure) {
    return SaveFailure{failure.what()};
  } catch (const std::bad_alloc&) {
    return SaveFailure{"Exceeded memory limit"};
  }
}

Outcome<engine::Raster8> CreatorTemplates::preview(const CreatorDocument& document) {
  engine::PixelBudget budget;
  const engine::PixelBudgetScope budget_scope(&budget);
  // The last argument is true here because the canvas is built from `preview`; `encode` passes
  // false and reads only `pixels`.
  auto parts = photos_.photo(document.photoPath, displaces(document), true);
  if (!parts) return Failure{parts.error()};
  const auto& photo = parts.value().pixels;
  const auto& preview = parts.value().preview;
  auto placements = displaced_placements(document, parts.value().map.get());
  if (!placements) return Failure{placements.error()};
  auto designs = designs_of(document, photos_);
  if (!designs) return Failure{designs.error()};
  std::map<std::string, const engine::Design*> chosen;
  for (const auto& [id, design] : designs.value()) chosen[id] = design.get();
  try {
    engine::Raster8 canvas;
    canvas.width = preview->width;
    canvas.height = preview->height;
    canvas.data = preview->data;
    // The canvas has preview size while the quads stay in document pixels, so the full photo's
    // width and height are passed along to relate the two. A document without an alignment is
    // drawn as "center".
    engine::creator::composite_placements(canvas, photo->width, photo->height, placements.value(), chosen,
                                          document.alignment.value_or("center"), engine_.executor());
    return canvas;
  } catch (const engine::EngineError& failure) {
    return Failure{failure.what()};
  } catch (const std::bad_alloc&) {
    return Failure{"Exceeded memory limit"};
  }
}

}  // namespace quillmere::creator

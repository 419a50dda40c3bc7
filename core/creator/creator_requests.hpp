#pragma once

// What the creator sends the native side, read from JSON with every number
// checked: placements in document pixels, warp meshes in the placement's
// unit square, and files by path (photos and designs are read here, never
// sent as pixels).

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json_document.hpp"
#include "core/outcome.hpp"
#include "engine/creator/creator_placement.hpp"

namespace quillmere::creator {

// The most placements one document may hold.
inline constexpr std::size_t kMaxCreatorPlacements = 1000;

// {x, y} with both finite.
std::optional<engine::creator::DocPoint> point_from_json(const Json& value);

// {cols, rows, points: [{x, y}, …]}: 3U + 1 by 3V + 1 finite points, at most
// 73 on a side.
Outcome<engine::creator::WarpMesh> mesh_from_json(const Json& value);

// A creator document to save or preview.
struct CreatorDocument {
  std::filesystem::path photoPath;
  std::vector<engine::creator::CreatorPlacement> placements;      // visible ones, in layer order
  std::map<std::string, std::filesystem::path> placementDesigns;  // by placement id
  std::optional<std::filesystem::path> designPath;                // for placements without their own
  std::optional<std::string> alignment;                           // the document's
};

// {photoPath, placements: [{id, label, targetQuad: [{x, y} × 4], opacity?,
// blendMode?, alignment?, warp?, displacement?, displacementStrength?,
// designPath?, hidden?}], designPath?, alignment?}. Hidden placements are
// left out. Paths must be absolute, or with `base` are taken from it.
// Failures name the field ("`placements[2].targetQuad` must be four points
// {x, y}").
Outcome<CreatorDocument> creator_document_from_json(const Json& record, const std::filesystem::path& base = {});

}  // namespace quillmere::creator

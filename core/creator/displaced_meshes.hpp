#pragma once

// The creator's displaced placement meshes by photo path: the photo's
// displacement map is made once and kept for the next calls (the creator
// asks on every step of a drag), until the photo file changes.

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "core/creator/creator_photos.hpp"
#include "core/json_document.hpp"
#include "core/outcome.hpp"
#include "engine/creator/displacement.hpp"

namespace quillmere::creator {

// What the creator sends for one placement.
struct DisplacementRequest {
  std::filesystem::path photoPath;
  std::array<engine::creator::DocPoint, 4> targetQuad{};
  std::optional<engine::creator::WarpMesh> warp;
  double strength = 100;  // percent, 0..200
};

// {photoPath, targetQuad: [{x, y} × 4], warp?: {cols, rows, points: [{x, y}]}
// | null, strength?} with every number finite and the mesh 3U + 1 by 3V + 1
// points (at most 73 on a side); else the text naming what is wrong.
Outcome<DisplacementRequest> displacement_request_from_json(const Json& record);

// {cols, rows, points: [{x, y}, …]}.
Json to_json(const engine::creator::WarpMesh& mesh);

class DisplacedMeshes {
 public:
  explicit DisplacedMeshes(CreatorPhotos& photos) : photos_(photos) {}

  // The displaced copy's warp, or null at strength 0; failures carry the
  // photo reader's or the engine's text.
  Outcome<Json> displace(const DisplacementRequest& request);

 private:
  CreatorPhotos& photos_;  // the photo's map, made once per photo
};

}  // namespace quillmere::creator

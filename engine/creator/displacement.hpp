#pragma once

// Automatic displacement for the template creator: the photo's texture
// bends each placement's design a little, so a print follows the folds
// and seams it lies on.
//
// The map is the photo's luminance at preview size (longer side at most
// 1200 pixels), band-passed: a fine blur minus a coarse blur, scaled and
// clamped to −1..1. A placement's displaced copy samples the map on a
// 25 × 25 grid over its surface, pushes each point diagonally by the
// map's value and becomes a 73 × 73 warp mesh.

#include <array>
#include <optional>
#include <vector>

#include "engine/parallel/executor.hpp"
#include "engine/psd/placement_geometry.hpp"
#include "engine/raster8.hpp"

namespace quillmere::engine::creator {

using psd::DocPoint;

// The longest side of the map; larger photos are shrunk by area averaging.
inline constexpr int kDisplacementMapMaxSide = 1200;

struct DisplacementMap {
  int width = 0, height = 0;                  // the map's pixels
  int documentWidth = 0, documentHeight = 0;  // the photo's
  std::vector<float> values;                  // −1..1, row by row

  // The value at a document position, bilinear between pixel centres
  // (clamped at the edges).
  double sample(double x, double y) const noexcept;
};

// The box radii of the fine and the coarse blur for a map of that size:
// max(1, round(5k)) and max(2, round(32k)), k = min(width, height) / 800.
std::array<int, 2> displacement_blur_radii(int map_width, int map_height) noexcept;

// The map of a photo (straight-alpha RGBA): luminance 0.2126 R + 0.7152 G +
// 0.0722 B times alpha / 255, each blurred by three box passes (clamped
// edges), value = clamp((fine − coarse) / 48, −1, 1). Throws EngineError
// for an empty photo.
DisplacementMap build_displacement_map(const RasterView& photo, const Executor& executor = {});

// A warp mesh in the placement's unit square: cols = 3U + 1 by rows = 3V + 1
// points, row by row, a grid of bicubic Bézier patches.
struct WarpMesh {
  int cols = 0, rows = 0;
  std::vector<DocPoint> points;

  bool operator==(const WarpMesh&) const = default;
};

// The even mesh of U × V patches (every point at its grid position).
WarpMesh flat_mesh(int patches_across, int patches_down);

// The surface point at (s, t) of the unit square: patch floor(s·U),
// floor(t·V) (the last for 1), evaluated with the cubic Bernstein weights.
DocPoint evaluate_mesh(const WarpMesh& mesh, double s, double t) noexcept;

// The displaced copy of a placement's surface (its mesh, or the flat quad
// when it has none) as a 73 × 73 mesh; nothing at strength 0 (the surface
// stays as it is). Strength is 0..200 percent. Throws EngineError "Cannot
// displace a collapsed placement." when the quad has no inverse, and for a
// mesh whose size is not 3U + 1 by 3V + 1.
std::optional<WarpMesh> displaced_mesh(const DisplacementMap& map, const std::array<DocPoint, 4>& quad,
                                       const WarpMesh* mesh, double strength);

}  // namespace quillmere::engine::creator

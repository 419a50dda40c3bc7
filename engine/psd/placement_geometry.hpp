#pragma once

#include <array>
#include <optional>
#include <vector>

#include "engine/psd/document.hpp"

namespace quillmere::engine::psd {

struct DocPoint {
  double x = 0, y = 0;
};

// The content's corners in document pixels: top-left (u 0, v 0), top-right,
// bottom-right, bottom-left. From `nonAffineTransform` when it has at least
// 8 numbers, else from `transform`, else none.
std::optional<std::array<DocPoint, 4>> placed_quad(const PlacedLayer& placed);

// A bicubic envelope mesh: `rows` × `cols` control points, row by row, with
// (rows − 1) and (cols − 1) multiples of 3. `left`, `top`, `width`,
// `height` frame the warped content: the control points' bounding box (the
// editor maps that box, not the record's bounds, onto the transform quad,
// so a warp that grows beyond its bounds stays inside the quad), or the
// record's bounds when the points have no extent. A quilt warp's slices
// (content positions of its patch borders, `sliceX` across and `sliceY`
// down, one more than the patches) say which part of the content each
// patch carries. Points and slices are in the bounds' frame: a quilt warp
// the file keeps in its content's own frame (the slices' extent) is
// brought onto the bounds.
struct Envelope {
  std::vector<DocPoint> points;
  int rows = 0, cols = 0;
  double left = 0, top = 0, width = 0, height = 0;
  double contentLeft = 0, contentTop = 0, contentWidth = 0, contentHeight = 0;  // the record's bounds
  std::vector<double> sliceX, sliceY;
  bool identity = false;  // the control points lie on the even grid of their box
};

// The envelope of a warp record: none for no warp or style "none"; throws
// EngineError with "unsupported smart-object warp style "<style>"",
// "custom warp is missing its envelope mesh", "custom warp mesh has an
// unsupported grid (<count> points, <rows>x<cols>)" or "custom warp bounds
// are invalid".
std::optional<Envelope> envelope_of(const std::optional<WarpRecord>& warp);

// The point of the envelope at content position (s, t) in 0..1: the patch
// the point falls in (by the quilt slices when there are any, else evenly),
// evaluated with cubic Bernstein weights.
DocPoint evaluate_envelope(const Envelope& envelope, double s, double t);

}  // namespace quillmere::engine::psd

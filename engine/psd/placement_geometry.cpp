/*
 * Turns the raw numbers of a placed layer into geometry: the four corners it is drawn to and, for
 * a custom warp, a checked mesh of cubic patches. The mesh is validated once, when the envelope is
 * built, and evaluation then indexes the points without further checks, so an envelope must keep
 * the grid rule enforced there. Two frames travel together: content positions are looked up in the
 * record's bounds, while the resulting points lie in the box around the control points.
 */
#include "engine/psd/placement_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/engine_error.hpp"

namespace quillmere::engine::psd {

std::optional<std::array<DocPoint, 4>> placed_quad(const PlacedLayer& placed) {
  const std::vector<double>* corners = nullptr;
  // Numbers beyond the eighth are ignored. A distorted transform that is too short does not fail;
  // the plain one is tried instead.
  if (placed.nonAffineTransform && placed.nonAffineTransform->size() >= 8) {
    corners = &*placed.nonAffineTransform;
  } else if (placed.transform.size() >= 8) {
    corners = &placed.transform;
  }
  if (!corners) return std::nullopt;
  std::array<DocPoint, 4> quad;
  for (std::size_t i = 0; i < 4; ++i) quad[i] = {(*corners)[2 * i], (*corners)[2 * i + 1]};
  return quad;
}

namespace {

// One axis of the frame a quilt warp's points and slices are stored in.
struct Frame {
  double start = 0, length = 0;
};

// The frame is the slices' extent less the margin the editor leaves on
// each side: the outer slices lie just outside the content (-0.6 and
// size + 0.6).
Frame frame_of_slices(const std::vector<double>& slices) {
  const double first = slices.front(), last = slices.back();
  // With slices -0.6, 512 and 1024.6 the margin is 0.6, which gives a start of 0 and a length of
  // 1025.2 - 1.2 = 1024. A first slice at 0 or above, or below -1, is taken as the frame's edge
  // itself.
  const double margin = first < 0 && first >= -1 ? -first : 0;
  return {first + margin, last - first - 2 * margin};
}

// Whether the frame is not the bounds (they lie more than a pixel apart).
bool differs(const Frame& frame, double start, double length) {
  // An empty or non-finite frame counts as no difference, which also keeps onto from dividing by
  // zero. The negated comparison catches NaN.
  if (!(frame.length > 0) || !std::isfinite(frame.length) || !std::isfinite(frame.start)) return false;
  return std::abs(frame.start - start) > 1 || std::abs(frame.length - length) > 1;
}

// Linear mapping of the frame onto the bounds: 512 in a frame of 0..1024 lands at 200 on bounds of
// 0..400. Call it only after differs returned true for the frame.
double onto(double value, const Frame& frame, double start, double length) {
  return start + (value - frame.start) * length / frame.length;
}

}  // namespace

std::optional<Envelope> envelope_of(const std::optional<WarpRecord>& warp) {
  if (!warp || warp->style.empty() || warp->style == "none") return std::nullopt;
  if (warp->style != "custom") throw EngineError("unsupported smart-object warp style \"" + warp->style + "\"");
  const auto count = warp->meshPoints.size();
  if (count < 16) throw EngineError("custom warp is missing its envelope mesh");
  // Without a column count the mesh is taken as 4 wide, and missing rows follow from the point
  // count: 28 points at 4 columns are 7 rows. The 64-bit type keeps rows * cols below from
  // overflowing.
  const long long cols = warp->deformNumCols.value_or(4);
  const long long rows =
      warp->deformNumRows ? *warp->deformNumRows : (cols > 0 ? static_cast<long long>(count) / cols : 0);
  const bool whole_rows = warp->deformNumRows || (cols > 0 && static_cast<long long>(count) % cols == 0);
  // Neighbouring patches share a line of points, so valid sides are 4, 7, 10 and so on, for 1, 2,
  // 3 patches. Evaluation relies on this and on the exact product to stay inside the points.
  if (!whole_rows || rows < 4 || cols < 4 || (rows - 1) % 3 != 0 || (cols - 1) % 3 != 0 ||
      rows * cols != static_cast<long long>(count))
    throw EngineError("custom warp mesh has an unsupported grid (" + std::to_string(count) + " points, " +
                      std::to_string(rows) + "x" + std::to_string(cols) + ")");
  // Missing edges count as 0, so a warp without bounds has no width and is rejected just below.
  const double left = warp->left.value_or(0), top = warp->top.value_or(0);
  const double right = warp->right.value_or(0), bottom = warp->bottom.value_or(0);
  const double width = right - left, height = bottom - top;
  if (!(width > 0) || !(height > 0)) throw EngineError("custom warp bounds are invalid");
  Envelope envelope;
  for (const auto& point : warp->meshPoints) envelope.points.push_back({point.x, point.y});
  envelope.rows = static_cast<int>(rows);
  envelope.cols = static_cast<int>(cols);
  // Both frames start as the record's bounds. The content frame stays that way; the other is
  // replaced further down by the box of the points.
  envelope.contentLeft = envelope.left = left;
  envelope.contentTop = envelope.top = top;
  envelope.contentWidth = envelope.width = width;
  envelope.contentHeight = envelope.height = height;
  const auto patches_across = static_cast<std::size_t>((cols - 1) / 3),
             patches_down = static_cast<std::size_t>((rows - 1) / 3);
  // Each axis needs at least two patches and one more slice than patches, strictly rising. The
  // strict rise is what lets patch_of divide by a patch's width.
  const auto usable_slices = [](const std::optional<std::vector<double>>& slices, std::size_t patches) {
    if (!slices || slices->size() != patches + 1 || patches < 2) return false;
    for (std::size_t i = 1; i < slices->size(); ++i)
      if (!((*slices)[i] > (*slices)[i - 1])) return false;
    return true;
  };
  // Slices are used on both axes or on neither; otherwise both lists stay empty and patches are
  // split evenly.
  if (usable_slices(warp->quiltSliceX, patches_across) && usable_slices(warp->quiltSliceY, patches_down)) {
    envelope.sliceX = *warp->quiltSliceX;
    envelope.sliceY = *warp->quiltSliceY;
    // A quilt warp keeps its points and slices in the frame of its
    // content's own size, which need not be the bounds (content of
    // 1024 × 1536 placed at 400 × 600 keeps them in 0..1024 × 0..1536): they
    // are brought onto the bounds, which is where the rest of the warp lives.
    const Frame across = frame_of_slices(envelope.sliceX), down = frame_of_slices(envelope.sliceY);
    const bool other_x = differs(across, left, width), other_y = differs(down, top, height);
    // Points and slices of an axis must be moved by the same mapping, or the content would be
    // assigned to the wrong patches. The frames were computed beforehand, so rewriting the slices
    // does not disturb them.
    if (other_x) {
      for (DocPoint& p : envelope.points) p.x = onto(p.x, across, left, width);
      for (double& x : envelope.sliceX) x = onto(x, across, left, width);
    }
    if (other_y) {
      for (DocPoint& p : envelope.points) p.y = onto(p.y, down, top, height);
      for (double& y : envelope.sliceY) y = onto(y, down, top, height);
    }
  }
  // Measured after the move onto the bounds, so that the box is in the same frame as the final
  // points.
  double x0 = envelope.points[0].x, x1 = x0, y0 = envelope.points[0].y, y1 = y0;
  for (const DocPoint& p : envelope.points)
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  if (x1 > x0 && y1 > y0 && std::isfinite(x1 - x0) && std::isfinite(y1 - y0)) {
    envelope.left = x0, envelope.top = y0, envelope.width = x1 - x0, envelope.height = y1 - y0;
  }
  // An even grid has column c at left + width * c / (cols - 1): with left 10, width 100 and 4
  // columns, column 1 belongs at 43.33. The loops stop at the first point that is off by the
  // tolerance or more.
  const double tolerance = 1e-3;
  envelope.identity = true;
  for (int r = 0; r < envelope.rows && envelope.identity; ++r)
    for (int c = 0; c < envelope.cols && envelope.identity; ++c) {
      const DocPoint& p = envelope.points[static_cast<std::size_t>(r * envelope.cols + c)];
      envelope.identity = std::abs(p.x - (envelope.left + envelope.width * c / (envelope.cols - 1))) < tolerance &&
                          std::abs(p.y - (envelope.top + envelope.height * r / (envelope.rows - 1))) < tolerance;
    }
  return envelope;
}

namespace {

// The patch and the position inside it of a content fraction: by the
// slices (content positions of the patch borders) when given, else evenly.
std::pair<int, double> patch_of(double fraction, int patches, const std::vector<double>& slices, double start,
                                double length) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  if (slices.empty()) {
    const double x = fraction * patches;
    // With 2 patches, 0.75 gives 1.5, that is patch 1 at 0.5. The min matters at fraction 1, where
    // x is 2: it selects patch 1 at position 1.0, not a patch past the end.
    const int i = std::min(static_cast<int>(std::floor(x)), patches - 1);
    return {i, x - i};
  }
  const double x = start + fraction * length;
  // A position exactly on an inner border goes to the later patch: slices 0, 300, 400 and position
  // 300 give patch 1 at 0. Stopping at patches - 1 keeps the index of the upper border valid.
  int i = 0;
  while (i < patches - 1 && x >= slices[static_cast<std::size_t>(i) + 1]) ++i;
  const double low = slices[static_cast<std::size_t>(i)], high = slices[static_cast<std::size_t>(i) + 1];
  return {i, std::clamp((x - low) / (high - low), 0.0, 1.0)};
}

}  // namespace

DocPoint evaluate_envelope(const Envelope& envelope, double s, double t) {
  const int patches_across = (envelope.cols - 1) / 3, patches_down = (envelope.rows - 1) / 3;
  // Outside 0..1 is outside the mesh: clamp rather than index past it.
  const auto [i, a] = patch_of(s, patches_across, envelope.sliceX, envelope.contentLeft, envelope.contentWidth);
  const auto [j, b] = patch_of(t, patches_down, envelope.sliceY, envelope.contentTop, envelope.contentHeight);
  // The four weights add up to 1; at 0.5 they are 0.125, 0.375, 0.375 and 0.125. At 0 or 1 only
  // the end point counts, so patches meet at shared corners.
  const auto weights = [](double p) {
    const double q = 1 - p;
    return std::array<double, 4>{q * q * q, 3 * q * q * p, 3 * q * p * p, p * p * p};
  };
  const auto bu = weights(a), bv = weights(b);
  DocPoint point;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const DocPoint& control = envelope.points[static_cast<std::size_t>((3 * j + r) * envelope.cols + 3 * i + c)];
      const double weight = bv[static_cast<std::size_t>(r)] * bu[static_cast<std::size_t>(c)];
      point.x += weight * control.x;
      point.y += weight * control.y;
    }
  return point;
}

}  // namespace quillmere::engine::psd

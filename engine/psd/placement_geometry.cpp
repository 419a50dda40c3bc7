#include "engine/psd/placement_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/engine_error.hpp"

namespace quillmere::engine::psd {

std::optional<std::array<DocPoint, 4>> placed_quad(const PlacedLayer& placed) {
  const std::vector<double>* corners = nullptr;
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

std::optional<Envelope> envelope_of(const std::optional<WarpRecord>& warp) {
  if (!warp || warp->style.empty() || warp->style == "none") return std::nullopt;
  if (warp->style != "custom") throw EngineError("unsupported smart-object warp style \"" + warp->style + "\"");
  const auto count = warp->meshPoints.size();
  if (count < 16) throw EngineError("custom warp is missing its envelope mesh");
  const long long cols = warp->deformNumCols.value_or(4);
  const long long rows = warp->deformNumRows ? *warp->deformNumRows
                                             : (cols > 0 ? static_cast<long long>(count) / cols : 0);
  const bool whole_rows = warp->deformNumRows || (cols > 0 && static_cast<long long>(count) % cols == 0);
  if (!whole_rows || rows < 4 || cols < 4 || (rows - 1) % 3 != 0 || (cols - 1) % 3 != 0 ||
      rows * cols != static_cast<long long>(count))
    throw EngineError("custom warp mesh has an unsupported grid (" + std::to_string(count) + " points, " +
                      std::to_string(rows) + "x" + std::to_string(cols) + ")");
  const double left = warp->left ? warp->left->value : 0, top = warp->top ? warp->top->value : 0;
  const double right = warp->right ? warp->right->value : 0, bottom = warp->bottom ? warp->bottom->value : 0;
  const double width = right - left, height = bottom - top;
  if (!(width > 0) || !(height > 0)) throw EngineError("custom warp bounds are invalid");
  Envelope envelope;
  for (const auto& point : warp->meshPoints) envelope.points.push_back({point.x, point.y});
  envelope.rows = static_cast<int>(rows);
  envelope.cols = static_cast<int>(cols);
  envelope.left = left;
  envelope.top = top;
  envelope.width = width;
  envelope.height = height;
  return envelope;
}

DocPoint evaluate_envelope(const Envelope& envelope, double s, double t) {
  const int patches_across = (envelope.cols - 1) / 3, patches_down = (envelope.rows - 1) / 3;
  // Outside 0..1 is outside the mesh: clamp rather than index past it.
  const double x = std::clamp(s, 0.0, 1.0) * patches_across, y = std::clamp(t, 0.0, 1.0) * patches_down;
  const int i = std::min(static_cast<int>(std::floor(x)), patches_across - 1);
  const int j = std::min(static_cast<int>(std::floor(y)), patches_down - 1);
  const double a = x - i, b = y - j;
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

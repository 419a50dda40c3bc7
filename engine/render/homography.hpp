#pragma once

#include <array>
#include <cmath>
#include <optional>

#include "engine/psd/placement_geometry.hpp"

namespace quillmere::engine {

using psd::DocPoint;

// Maps a container point (u, v) in the unit square to the document:
// x = (a·u + b·v + c) / (g·u + h·v + 1), y = (d·u + e·v + f) / (g·u + h·v + 1).
struct Homography {
  double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0, g = 0, h = 0;

  DocPoint map(double u, double v) const noexcept {
    const double w = g * u + h * v + 1;
    return {(a * u + b * v + c) / w, (d * u + e * v + f) / w};
  }
};

// The adjugate of [[a, b, c], [d, e, f], [g, h, 1]]: maps document points
// back into the container.
struct InverseHomography {
  std::array<double, 9> m{};

  // Nothing when the point has no image (|w| < 1e-12).
  std::optional<DocPoint> map(double x, double y) const noexcept {
    const double w = m[6] * x + m[7] * y + m[8];
    if (std::abs(w) < 1e-12) return std::nullopt;
    return DocPoint{(m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w};
  }
};

// The homography taking (0,0), (1,0), (1,1), (0,1) to the quad's points;
// affine for a parallelogram. Throws EngineError "Degenerate quad: cannot
// build perspective mapping" when the quad has collapsed.
Homography homography_from_quad(const std::array<DocPoint, 4>& quad);

InverseHomography inverse(const Homography& h) noexcept;

}  // namespace quillmere::engine

#include "engine/render/homography.hpp"

#include <cmath>

#include "engine/engine_error.hpp"

namespace quillmere::engine {

Homography homography_from_quad(const std::array<DocPoint, 4>& q) {
  const double sx = q[0].x - q[1].x + q[2].x - q[3].x;
  const double sy = q[0].y - q[1].y + q[2].y - q[3].y;
  Homography m;
  if (std::abs(sx) < 1e-9 && std::abs(sy) < 1e-9) {
    m.a = q[1].x - q[0].x;
    m.b = q[3].x - q[0].x;
    m.c = q[0].x;
    m.d = q[1].y - q[0].y;
    m.e = q[3].y - q[0].y;
    m.f = q[0].y;
    m.g = m.h = 0;
    return m;
  }
  const double dx1 = q[1].x - q[2].x, dx2 = q[3].x - q[2].x;
  const double dy1 = q[1].y - q[2].y, dy2 = q[3].y - q[2].y;
  const double den = dx1 * dy2 - dx2 * dy1;
  if (std::abs(den) < 1e-12) throw EngineError("Degenerate quad: cannot build perspective mapping");
  m.g = (sx * dy2 - dx2 * sy) / den;
  m.h = (dx1 * sy - sx * dy1) / den;
  m.a = q[1].x - q[0].x + m.g * q[1].x;
  m.b = q[3].x - q[0].x + m.h * q[3].x;
  m.c = q[0].x;
  m.d = q[1].y - q[0].y + m.g * q[1].y;
  m.e = q[3].y - q[0].y + m.h * q[3].y;
  m.f = q[0].y;
  return m;
}

InverseHomography inverse(const Homography& h) noexcept {
  InverseHomography inv;
  inv.m = {h.e - h.f * h.h,       h.c * h.h - h.b,       h.b * h.f - h.c * h.e, h.f * h.g - h.d,      h.a - h.c * h.g,
           h.c * h.d - h.a * h.f, h.d * h.h - h.e * h.g, h.b * h.g - h.a * h.h, h.a * h.e - h.b * h.d};
  return inv;
}

}  // namespace quillmere::engine

#pragma once

// A document pattern repeated over the canvas: pattern fills, pattern
// overlays and pattern strokes all sample their tiles here.
//
// The tile grid starts at `origin` (document pixels), is scaled by `scale`
// and turned by `angle` degrees counter-clockwise on screen about the origin.
// A document pixel's corner is mapped back into the grid,
//   qx = ( dx cos a - dy sin a) / scale,  qy = (dx sin a + dy cos a) / scale,
// with (dx, dy) the corner less the origin, and the tile is read there
// bilinearly, wrapping (colours weighted by alpha, so transparent texels
// lend no colour). Unscaled and unturned from a whole-pixel origin, that is
// exactly one texel.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/psd/pattern.hpp"

namespace quillmere::engine {

class PatternTiling {
 public:
  // `pattern` must hold its pixels (width × height RGBA) and outlive the
  // tiling; a scale at or below zero counts as 1.
  PatternTiling(const psd::Pattern& pattern, double origin_x, double origin_y, double scale, double angle_degrees)
      : pixels_(pattern.pixels.data()),
        width_(static_cast<std::int64_t>(pattern.width)),
        height_(static_cast<std::int64_t>(pattern.height)),
        origin_x_(origin_x),
        origin_y_(origin_y) {
    constexpr double kPi = 3.14159265358979323846;
    const double s = scale > 0 ? scale : 1;
    const double a = angle_degrees * kPi / 180;
    // Whole quarter turns are exact, so an unturned tile samples exactly.
    const double quarter = angle_degrees / 90;
    if (quarter == std::floor(quarter)) {
      const auto turns = static_cast<int>(std::fmod(std::fmod(quarter, 4) + 4, 4));
      cos_ = turns == 0 ? 1 : turns == 2 ? -1 : 0;
      sin_ = turns == 1 ? 1 : turns == 3 ? -1 : 0;
    } else {
      cos_ = std::cos(a);
      sin_ = std::sin(a);
    }
    cos_ /= s;
    sin_ /= s;
  }

  // The pattern's colour (0..1, straight) at document pixel (x, y) into
  // `rgb`; returns its alpha (0..1).
  double sample(int x, int y, double rgb[3]) const noexcept {
    const double dx = x - origin_x_, dy = y - origin_y_;
    const double qx = dx * cos_ - dy * sin_, qy = dx * sin_ + dy * cos_;
    const double fx = std::floor(qx), fy = std::floor(qy);
    const double tx = qx - fx, ty = qy - fy;
    const std::int64_t u0 = wrap(fx, width_), v0 = wrap(fy, height_);
    const std::int64_t u1 = u0 + 1 == width_ ? 0 : u0 + 1, v1 = v0 + 1 == height_ ? 0 : v0 + 1;
    const std::uint8_t* corners[4] = {texel(u0, v0), texel(u1, v0), texel(u0, v1), texel(u1, v1)};
    const double weights[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
    double alpha = 0, sum[3] = {0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      if (weights[i] == 0) continue;
      const double a = weights[i] * corners[i][3];
      alpha += a;
      for (int k = 0; k < 3; ++k) sum[k] += a * corners[i][k];
    }
    for (int k = 0; k < 3; ++k) rgb[k] = alpha > 0 ? sum[k] / alpha / 255.0 : 0;
    return alpha / 255.0;
  }

 private:
  const std::uint8_t* texel(std::int64_t u, std::int64_t v) const noexcept {
    return pixels_ + static_cast<std::size_t>(v * width_ + u) * 4;
  }

  static std::int64_t wrap(double q, std::int64_t size) noexcept {
    // Far beyond any canvas, a coordinate stays a whole number of texels.
    const double cell = std::floor(std::fmod(q, static_cast<double>(size)));
    const auto n = static_cast<std::int64_t>(cell) % size;
    return n < 0 ? n + size : n;
  }

  const std::uint8_t* pixels_;
  std::int64_t width_, height_;
  double origin_x_, origin_y_;
  double cos_ = 1, sin_ = 0;
};

}  // namespace quillmere::engine

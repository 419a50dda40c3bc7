#pragma once

// A document pattern repeated over the canvas: pattern fills, pattern
// overlays and pattern strokes all sample their tiles here.
//
// The tile grid starts at `origin` (document pixels), is scaled by `scale`
// and turned by `angle` degrees counter-clockwise on screen about the origin.
// A document pixel's centre is mapped back into the grid,
//   qx = ( dx cos a - dy sin a) / scale,  qy = (dx sin a + dy cos a) / scale,
// with (dx, dy) the centre less the origin, and the nearest texel is taken
// (both coordinates wrapped into the tile).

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

  // The pattern's RGBA (straight alpha) at document pixel (x, y).
  const std::uint8_t* at(int x, int y) const noexcept {
    const double dx = x + 0.5 - origin_x_, dy = y + 0.5 - origin_y_;
    const std::int64_t u = wrap(dx * cos_ - dy * sin_, width_);
    const std::int64_t v = wrap(dx * sin_ + dy * cos_, height_);
    return pixels_ + static_cast<std::size_t>(v * width_ + u) * 4;
  }

 private:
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

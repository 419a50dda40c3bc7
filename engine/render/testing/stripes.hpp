#pragma once

// Fine stripes and how evenly a placement draws them: the measure of moiré
// shared by the placement tests and shrink_bench.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/raster8.hpp"
#include "engine/render/testing/rasters.hpp"

namespace quillmere::engine::testing {

// A size × size raster of black and white stripes `width` pixels wide,
// changing along x (vertical stripes) or along y.
inline Raster8 stripes(int size, int width, bool vertical) {
  Raster8 raster = filled(size, size, {0, 0, 0, 255});
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const std::uint8_t grey = ((vertical ? x : y) / width) % 2 ? 255 : 0;
      std::fill_n(raster.pixel(x, y), 3, grey);
    }
  return raster;
}

// A fully covered pixel at least two pixels inside the outline: nearer
// the outline a footprint also reaches past the design's edge.
inline bool interior(const Raster8& placed, int x, int y) {
  for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{-2, 0}, std::pair{2, 0}, std::pair{0, -2}, std::pair{0, 2}}) {
    const int px = x + dx, py = y + dy;
    if (px < 0 || py < 0 || px >= placed.width || py >= placed.height || placed.pixel(px, py)[3] != 255) return false;
  }
  return true;
}

// The mean grey of a placement's interior pixels and the largest standard
// deviation of grey along any of its rows or columns (lines of fewer than
// 20 interior pixels are left out; no line counts gives a mean of 0).
struct Evenness {
  double mean = 0, worstDeviation = 0;
};

inline Evenness evenness(const Raster8& placed) {
  double total = 0, total_count = 0, worst = 0;
  for (const bool by_row : {true, false})
    for (int line = 0; line < (by_row ? placed.height : placed.width); ++line) {
      double sum = 0, squares = 0, count = 0;
      for (int i = 0; i < (by_row ? placed.width : placed.height); ++i) {
        const int x = by_row ? i : line, y = by_row ? line : i;
        if (!interior(placed, x, y)) continue;
        const double grey = placed.pixel(x, y)[0];
        sum += grey, squares += grey * grey, ++count;
      }
      if (count < 20) continue;
      const double mean = sum / count;
      worst = std::max(worst, std::sqrt(std::max(0.0, squares / count - mean * mean)));
      total += sum, total_count += count;
    }
  return {total_count > 0 ? total / total_count : 0, worst};
}

}  // namespace quillmere::engine::testing

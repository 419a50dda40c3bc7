/*
 * Builds a one-colour raster for tests by sizing the data to four bytes per pixel, without row
 * padding, and repeating the four channel values through the whole buffer.
 */
#pragma once

#include <array>
#include <cstdint>

#include "engine/raster8.hpp"

namespace quillmere::engine::testing {

// A width × height raster of one colour.
inline Raster8 filled(int width, int height, std::array<std::uint8_t, 4> colour) {
  Raster8 raster;
  raster.width = width;
  raster.height = height;
  raster.data.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (std::size_t p = 0; p < raster.data.size(); p += 4)
    for (std::size_t c = 0; c < 4; ++c) raster.data[p + c] = colour[c];
  return raster;
}

}  // namespace quillmere::engine::testing

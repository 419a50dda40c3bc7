#pragma once

#include <cstdint>

#include "engine/pixel_memory.hpp"

namespace quillmere::engine {

// The engine's working raster: RGBA, 8 bits per channel, straight alpha,
// rows top to bottom, placed at (left, top) in document pixels. Move-only
// by convention (it holds whole layers); empty when width or height is 0.
struct Raster8 {
  PixelBytes data;
  int width = 0, height = 0, left = 0, top = 0;

  std::uint8_t* pixel(int column, int row) {
    return data.data() + (static_cast<std::size_t>(row) * width + column) * 4;
  }
  const std::uint8_t* pixel(int column, int row) const {
    return data.data() + (static_cast<std::size_t>(row) * width + column) * 4;
  }
};

// Read-only pixels in the same layout, owned elsewhere (a layer's stored
// pixels drawn as they are, without a copy).
struct RasterView {
  const std::uint8_t* data = nullptr;
  int width = 0, height = 0, left = 0, top = 0;

  RasterView() = default;
  RasterView(const Raster8& raster)  // NOLINT(google-explicit-constructor): a raster is always viewable
      : data(raster.data.data()), width(raster.width), height(raster.height), left(raster.left), top(raster.top) {}

  const std::uint8_t* pixel(int column, int row) const {
    return data + (static_cast<std::size_t>(row) * width + column) * 4;
  }
};

}  // namespace quillmere::engine

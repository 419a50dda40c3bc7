#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/raster8.hpp"

namespace quillmere::engine {

// An 8-bit RGBA PNG of the raster (libpng, fast deflate). DPI and colour
// profile chunks arrive with the export stage.
std::vector<std::uint8_t> encode_png(const Raster8& raster);

}  // namespace quillmere::engine

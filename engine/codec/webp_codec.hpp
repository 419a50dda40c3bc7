#pragma once

#include <cstdint>
#include <vector>

#include "engine/raster8.hpp"

namespace quillmere::engine {

// A lossy WEBP of the raster with its alpha (libwebp, quality 0..1 as the
// encoder's 0..100).
std::vector<std::uint8_t> encode_webp(const Raster8& raster, double quality);

}  // namespace quillmere::engine

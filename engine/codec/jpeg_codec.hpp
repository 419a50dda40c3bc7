#pragma once

#include <cstdint>
#include <vector>

#include "engine/parallel/executor.hpp"
#include "engine/raster8.hpp"

namespace quillmere::engine {

// A baseline JPEG at `quality` (0..1, as the export presets give it). JPEG
// has no alpha: transparent and translucent pixels are flattened onto
// white, so transparent areas of a mockup read as paper, not as black.
std::vector<std::uint8_t> encode_jpeg(const Raster8& raster, double quality, const Executor& executor = {});

}  // namespace quillmere::engine

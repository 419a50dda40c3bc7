#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/render/raster8.hpp"

namespace quillmere::engine {

// An 8-bit RGBA PNG of the raster (libpng, fast deflate). DPI and colour
// profile chunks arrive with the export stage.
std::vector<std::uint8_t> encode_png(const Raster8& raster);

// An 8-bit palette PNG: one index byte a pixel, row after row, the palette
// as RGB triples and its alphas (tRNS up to the last entry below 255);
// deflate level 9, since palette files are the small ones.
std::vector<std::uint8_t> encode_palette_png(int width, int height, const std::vector<std::uint8_t>& indices,
                                             const std::vector<std::array<std::uint8_t, 4>>& palette);

}  // namespace quillmere::engine

#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/parallel/executor.hpp"
#include "engine/raster8.hpp"

namespace quillmere::engine {

// An 8-bit RGBA PNG of the raster: every row Up-filtered, the whole image
// deflated at once by libdeflate (level 3 by default), one IDAT chunk.
// bench/png_encode_bench measured this against libpng: 2.6× faster than
// libpng's level 3 and slightly smaller. DPI and colour profile chunks are
// added by the export stage.
std::vector<std::uint8_t> encode_png(const Raster8& raster, int deflate_level = 3, const Executor& executor = {});

// One PNG chunk: length, type, data, CRC-32 of type and data.
std::vector<std::uint8_t> png_chunk(const char* type, std::span<const std::uint8_t> data);

// An 8-bit palette PNG: one index byte a pixel, row after row, the palette
// as RGB triples and its alphas (tRNS up to the last entry below 255);
// deflate level 9, since palette files are the small ones.
std::vector<std::uint8_t> encode_palette_png(int width, int height, const std::vector<std::uint8_t>& indices,
                                             const std::vector<std::array<std::uint8_t, 4>>& palette);

}  // namespace quillmere::engine

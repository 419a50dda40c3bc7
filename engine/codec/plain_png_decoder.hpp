#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/raster8.hpp"

namespace quillmere::engine {

// The common kind of design PNG decoded without libpng: 8-bit RGB or RGBA,
// not interlaced, every chunk's CRC right, no transparency chunk, gamma
// absent or the sRGB value 45455 (so libpng's reader would hand the samples
// over unchanged), only chunks known not to change pixels. The zlib stream
// is inflated at once by libdeflate and the rows unfiltered. Anything else,
// including any damage, gives nothing, and the caller decodes with libpng,
// which says what is wrong. Pixels are the bytes libpng's simplified
// reader gives for the same file (a test compares the two).
std::optional<Raster8> decode_plain_png(std::span<const std::uint8_t> bytes, std::uint64_t max_pixel_bytes);

}  // namespace quillmere::engine

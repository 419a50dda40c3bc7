#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/parallel/executor.hpp"
#include "engine/raster8.hpp"

namespace quillmere::engine {

struct Thumbnail {
  std::vector<std::uint8_t> bytes;  // JPEG
  int width = 0, height = 0;
};

// s = min(1, max_size / max(width, height)); the thumbnail is
// max(1, round(width × s)) × max(1, round(height × s)). Never enlarges.
std::pair<int, int> thumbnail_size(int width, int height, int max_size);

// Area-averaging downscale (every source pixel weighs by the part of it a
// target pixel covers; colours weighted by alpha).
Raster8 scale_down(const Raster8& source, int width, int height);

// The template composited from its layers without designs, scaled and
// encoded as JPEG at quality 0.82. Both thumbnails hold their pixels within
// one pixel budget ("Exceeded memory limit").
Thumbnail template_thumbnail(std::span<const std::uint8_t> psd, int max_size, const Executor& executor = {});

// The PSD's own merged image, scaled and encoded the same way; "PSD
// composite image data is missing" when the file has none.
Thumbnail quick_thumbnail(std::span<const std::uint8_t> psd, int max_size, const Executor& executor = {});

}  // namespace quillmere::engine

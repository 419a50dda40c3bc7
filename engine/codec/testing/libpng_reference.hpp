#pragma once

// What libpng's simplified reader makes of a PNG, as RGBA: the reference the
// plain decoder is checked against (tests) and timed beside (benchmarks).

#include <png.h>

#include <cstdint>
#include <span>
#include <vector>

namespace quillmere::engine::testing {

// Empty when libpng refuses the file.
inline std::vector<std::uint8_t> libpng_rgba(std::span<const std::uint8_t> file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  return pixels;
}

}  // namespace quillmere::engine::testing

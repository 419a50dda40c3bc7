/*
 * Compresses a raster to lossy WEBP through libwebp, refusing empty or oversized images first and
 * reporting a failed encode as an EngineError.
 */
#include "engine/codec/webp_codec.hpp"

#include <webp/encode.h>

#include <algorithm>

#include "engine/engine_error.hpp"

namespace quillmere::engine {

std::vector<std::uint8_t> encode_webp(const Raster8& raster, double quality) {
  if (raster.width <= 0 || raster.height <= 0) throw EngineError("Cannot encode an empty image");
  if (raster.width > WEBP_MAX_DIMENSION || raster.height > WEBP_MAX_DIMENSION)
    throw EngineError("Image too large for WEBP (" + std::to_string(raster.width) + "x" +
                      std::to_string(raster.height) + "; at most 16383 pixels a side)");
  std::uint8_t* out = nullptr;
  // Rows must be packed without padding, as the stride is width * 4 bytes; a quality of 0.8 is
  // passed as 80.
  const std::size_t size = WebPEncodeRGBA(raster.data.data(), raster.width, raster.height, raster.width * 4,
                                          static_cast<float>(std::clamp(quality, 0.0, 1.0) * 100), &out);
  std::vector<std::uint8_t> bytes;
  if (size > 0) bytes.assign(out, out + size);
  // Freed before the size check, since the throw below would skip it.
  WebPFree(out);
  if (size == 0) throw EngineError("WEBP encoding failed");
  return bytes;
}

}  // namespace quillmere::engine

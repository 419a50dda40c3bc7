/*
 * Flattens the RGBA raster onto white into a tightly packed RGB buffer, one band of rows at a
 * time, then compresses that buffer with a single TurboJPEG call. Each band writes its own rows of
 * the buffer, so bands share no output bytes. An empty raster, a missing encoder or a failed
 * compression ends in an EngineError.
 */
#include "engine/codec/jpeg_codec.hpp"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>

#include "engine/engine_error.hpp"
#include "engine/parallel/executor.hpp"

namespace quillmere::engine {

std::vector<std::uint8_t> encode_jpeg(const Raster8& raster, double quality, const Executor& executor) {
  if (raster.width <= 0 || raster.height <= 0) throw EngineError("Cannot encode an empty image");
  const std::size_t pixels = static_cast<std::size_t>(raster.width) * static_cast<std::size_t>(raster.height);
  PixelBytes rgb(pixels * 3);
  // Flattened onto white; opaque pixels (most of a mockup) are copied.
  const std::size_t width = static_cast<std::size_t>(raster.width);
  executor.for_each_row_band(raster.height, 64, [&](int first, int end) {
    for (std::size_t p = first * width; p < end * width; ++p) {
      const std::uint8_t* px = raster.data.data() + p * 4;
      std::uint8_t* out = rgb.data() + p * 3;
      if (px[3] == 255) {
        out[0] = px[0], out[1] = px[1], out[2] = px[2];
        continue;
      }
      // Black at alpha 128 gives 0 + 255 * (127 / 255) = 127, a mid grey.
      const double alpha = px[3] / 255.0;
      for (int c = 0; c < 3; ++c)
        out[c] = static_cast<std::uint8_t>(std::floor(px[c] * alpha + 255 * (1 - alpha) + 0.5));
    }
  });
  tjhandle handle = tjInitCompress();
  if (!handle) throw EngineError("JPEG encoder unavailable");
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // TurboJPEG takes 1 to 100, so quality 0.85 becomes 85 and 0 becomes 1.
  const int level = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
  const int status = tjCompress2(handle, rgb.data(), raster.width, 0, raster.height, TJPF_RGB, &out, &size, TJSAMP_420,
                                 level, TJFLAG_FASTDCT);
  std::vector<std::uint8_t> bytes;
  // Copied before tjFree releases the buffer; the throw waits until the handle is gone too.
  if (status == 0) bytes.assign(out, out + size);
  tjFree(out);
  tjDestroy(handle);
  if (status != 0) throw EngineError("JPEG encoding failed");
  return bytes;
}

}  // namespace quillmere::engine

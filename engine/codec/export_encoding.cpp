/*
 * Scales a finished raster onto a preset's custom canvas and turns a raster into file bytes. The
 * two functions don't call each other, so a caller that wants both has to resize first and encode
 * the result. Resizing works out one drawn rectangle, then fills rows in parallel bands that read
 * the shared source and write separate rows. Encoding picks a codec by extension and passes the
 * bytes on through the DPI step and the ICC step.
 */
#include "engine/codec/export_encoding.hpp"

#include <algorithm>
#include <cmath>

#include "engine/codec/image_metadata.hpp"
#include "engine/codec/jpeg_codec.hpp"
#include "engine/codec/png_codec.hpp"
#include "engine/codec/webp_codec.hpp"
#include "engine/engine_error.hpp"
#include "engine/parallel/executor.hpp"
#include "engine/render/placement.hpp"

namespace quillmere::engine {

Raster8 resize_for_export(Raster8 raster, const ExportFormat& format, const Executor& executor) {
  if (format.sizeMode != "custom" || !format.customSize) return raster;
  const int target_width = format.customSize->width, target_height = format.customSize->height;
  // The sign test comes first so a negative size can't wrap in the casts, and the product is taken
  // in 64 bits: 30000 × 30000 × 4 is 3.6 billion, too much for an int, and is refused here.
  if (target_width <= 0 || target_height <= 0 ||
      static_cast<std::uint64_t>(target_width) * static_cast<std::uint64_t>(target_height) * 4 > (2ull << 30))
    throw EngineError("Failed to create export-size canvas");
  if (raster.width <= 0 || raster.height <= 0) throw EngineError("Failed to create export-size canvas");
  const double p = static_cast<double>(raster.width) / raster.height;
  const double q = static_cast<double>(target_width) / target_height;
  const bool cover = format.customSize->fit == "cover";
  // A 400 × 200 source (p = 2) on a 300 × 300 canvas (q = 1): "contain" is width bound, drawn 300
  // × 150 with top = 75; "cover" is height bound, drawn 600 × 300 with left = -150.
  const bool width_bound = (cover && p < q) || (!cover && p > q);
  const double drawn_width = width_bound ? target_width : target_height * p;
  const double drawn_height = width_bound ? target_width / p : target_height;
  const double left = (target_width - drawn_width) / 2, top = (target_height - drawn_height) / 2;
  const double scale_x = raster.width / drawn_width, scale_y = raster.height / drawn_height;
  const int samples_x = std::clamp(static_cast<int>(std::ceil(scale_x)), 1, 8);
  const int samples_y = std::clamp(static_cast<int>(std::ceil(scale_y)), 1, 8);

  Raster8 out;
  out.width = target_width;
  out.height = target_height;
  // Zero fill matters: pixels skipped below are never written and must stay transparent.
  out.data.assign(static_cast<std::size_t>(target_width) * target_height * 4, 0);
  executor.for_each_row_band(target_height, 16, [&](int first, int end) {
    for (int y = first; y < end; ++y)
      for (int x = 0; x < target_width; ++x) {
        double sum[4] = {0, 0, 0, 0};
        int inside = 0;
        for (int j = 0; j < samples_y; ++j)
          for (int i = 0; i < samples_x; ++i) {
            const double tx = x + (i + 0.5) / samples_x - left, ty = y + (j + 0.5) / samples_y - top;
            if (tx < 0 || ty < 0 || tx >= drawn_width || ty >= drawn_height) continue;
            ++inside;
            // The half pixel turns edge-based positions into pixel-centre ones: at scale 1 with no
            // offset, target pixel 0 samples tx = 0.5 and reads source coordinate 0.
            const auto colour = lookup_bilinear(raster, tx * scale_x - 0.5, ty * scale_y - 0.5);
            const double alpha = colour[3];
            for (int c = 0; c < 3; ++c) sum[c] += colour[static_cast<std::size_t>(c)] * alpha;
            sum[3] += alpha;
          }
        // A zero alpha sum would be the divisor of the colour below.
        if (inside == 0 || sum[3] <= 0) continue;
        std::uint8_t* target = out.pixel(x, y);
        for (int c = 0; c < 3; ++c)
          target[c] = static_cast<std::uint8_t>(std::clamp(std::floor(sum[c] / sum[3] + 0.5), 0.0, 255.0));
        // Alpha divides by the whole grid, not by `inside`: with 2 of 4 samples inside at alpha
        // 255, 510 / 4 rounds to 128.
        target[3] =
            static_cast<std::uint8_t>(std::clamp(std::floor(sum[3] / (samples_x * samples_y) + 0.5), 0.0, 255.0));
      }
  });
  return out;
}

std::vector<std::uint8_t> encode_for_export(const Raster8& raster, const ExportFormat& format,
                                            std::optional<std::span<const std::uint8_t>> icc_profile,
                                            const Executor& executor) {
  const std::string& extension = format.extension;
  std::vector<std::uint8_t> bytes = extension == "jpg" || extension == "jpeg" ? encode_jpeg(raster, 0.92, executor)
                                    : extension == "webp"                     ? encode_webp(raster, 0.92)
                                                                              : encode_png(raster, 3, executor);
  // For PNG both steps insert right after IHDR, so the profile, written second, ends up ahead of
  // pHYs.
  if (format.dpi) bytes = write_dpi(bytes, extension, *format.dpi);
  if (icc_profile) bytes = embed_icc(bytes, extension, *icc_profile);
  return bytes;
}

}  // namespace quillmere::engine

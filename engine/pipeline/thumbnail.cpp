/*
 * Makes JPEG thumbnails of a PSD, either by compositing its layers or from the merged image stored
 * in it. Both routes produce an 8-bit raster and meet in one encoding step, which fits the size to
 * the limit, averages the pixels down if the size changes, and compresses. Each entry point sets
 * up its pixel budget before reading, so the document, rasters and scaled copy count together.
 */
#include "engine/pipeline/thumbnail.hpp"

#include <algorithm>
#include <cmath>

#include "engine/codec/jpeg_codec.hpp"
#include "engine/engine_error.hpp"
#include "engine/pixel_budget.hpp"
#include "engine/psd/reader.hpp"
#include "engine/render/compositor.hpp"

namespace quillmere::engine {
namespace {

constexpr double kThumbnailQuality = 0.82;

Thumbnail encode(const Raster8& full, int max_size, const Executor& executor) {
  const auto [width, height] = thumbnail_size(full.width, full.height, max_size);
  const Raster8 small = width == full.width && height == full.height ? full : scale_down(full, width, height);
  return {encode_jpeg(small, kThumbnailQuality, executor), width, height};
}

}  // namespace

std::pair<int, int> thumbnail_size(int width, int height, int max_size) {
  // The 1 in the maximum keeps the divisor above zero for an empty image.
  const double scale = std::min(1.0, static_cast<double>(max_size) / std::max({width, height, 1}));
  return {std::max(1, static_cast<int>(std::floor(width * scale + 0.5))),
          std::max(1, static_cast<int>(std::floor(height * scale + 0.5)))};
}

Raster8 scale_down(const Raster8& source, int width, int height) {
  Raster8 out;
  out.width = width;
  out.height = height;
  out.data.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  // Source pixels per target pixel, often fractional: 4000 pixels scaled to 320 gives 12.5.
  const double sx = static_cast<double>(source.width) / width, sy = static_cast<double>(source.height) / height;
  for (int y = 0; y < height; ++y) {
    const double y0 = y * sy, y1 = (y + 1) * sy;
    for (int x = 0; x < width; ++x) {
      const double x0 = x * sx, x1 = (x + 1) * sx;
      double sum[4] = {0, 0, 0, 0}, area = 0;
      // Visits each source row the target row touches, even partly; the clip to the source height
      // guards against y1 rounding up past the last row.
      for (int v = static_cast<int>(y0); v < std::min(source.height, static_cast<int>(std::ceil(y1))); ++v) {
        // The share of this row that is covered. At a step of 12.5, row 12 gives half its weight
        // to target row 0 and half to row 1.
        const double wy = std::min<double>(v + 1, y1) - std::max<double>(v, y0);
        for (int u = static_cast<int>(x0); u < std::min(source.width, static_cast<int>(std::ceil(x1))); ++u) {
          const double w = wy * (std::min<double>(u + 1, x1) - std::max<double>(u, x0));
          const std::uint8_t* px = source.pixel(u, v);
          const double alpha = px[3] * w;
          for (int c = 0; c < 3; ++c) sum[c] += px[c] * alpha;
          sum[3] += alpha;
          area += w;
        }
      }
      std::uint8_t* target = out.pixel(x, y);
      // A fully transparent area has no colour to average and would divide by zero, so its colour
      // stays at the initial 0.
      if (sum[3] > 0)
        for (int c = 0; c < 3; ++c)
          target[c] = static_cast<std::uint8_t>(std::clamp(std::floor(sum[c] / sum[3] + 0.5), 0.0, 255.0));
      // Alpha is divided by the covered area, not by the alpha sum, so transparent source pixels
      // lower it.
      target[3] = area > 0 ? static_cast<std::uint8_t>(std::clamp(std::floor(sum[3] / area + 0.5), 0.0, 255.0)) : 0;
    }
  }
  return out;
}

Thumbnail template_thumbnail(std::span<const std::uint8_t> psd, int max_size, const Executor& executor) {
  // Declared first so that it is destroyed last, after the buffers charged to it.
  OperationBudget operation;
  const psd::Document document = psd::read_document(psd, composite_read_options(), executor);
  if (document.width == 0 || document.height == 0) throw EngineError("PSD document has no dimensions");
  CompositeContext context;
  context.fileBytes = psd;
  context.executor = executor;
  return encode(composite_document(document, context), max_size, executor);
}

Thumbnail quick_thumbnail(std::span<const std::uint8_t> psd, int max_size, const Executor& executor) {
  OperationBudget operation;
  psd::ReadOptions options;
  options.skipLayerImageData = options.skipThumbnail = options.skipLinkedFilesData = true;
  options.useImageData = true;
  const psd::Document document = psd::read_document(psd, options, executor);
  if (!document.imageData) throw EngineError("PSD composite image data is missing");
  const psd::Raster merged = psd::to_8bit(*document.imageData);
  Raster8 raster;
  raster.width = static_cast<int>(merged.width);
  raster.height = static_cast<int>(merged.height);
  raster.data.assign(merged.data.begin(), merged.data.end());
  // Without this check an empty raster would be sized 1 × 1 and come out as a blank thumbnail.
  if (raster.width == 0 || raster.height == 0) throw EngineError("PSD composite image data is missing");
  return encode(raster, max_size, executor);
}

}  // namespace quillmere::engine

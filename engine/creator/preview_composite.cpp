/*
 * Sizes the live preview and draws placements' designs onto it in list order. composite_placements
 * gets the photo already at preview size, derives the scale from the two sizes, projects each
 * design and blends it over what earlier placements left, so order matters where they overlap.
 */
#include "engine/creator/preview_composite.hpp"

#include <algorithm>
#include <cmath>

#include "engine/engine_error.hpp"
#include "engine/render/blend.hpp"

namespace quillmere::engine::creator {

std::pair<int, int> preview_size(int width, int height) {
  if (width <= 0 || height <= 0) return {0, 0};
  const double pixels = static_cast<double>(width) * height;
  if (pixels <= kPreviewMaxPixels) return {width, height};
  // Both sides shrink by the square root of the area ratio: 1600 × 1200 gives k ≈ 0.527 and 843 ×
  // 632, which is 532,776 pixels.
  const double k = std::sqrt(kPreviewMaxPixels / pixels);
  return {std::max(1, static_cast<int>(std::floor(width * k))), std::max(1, static_cast<int>(std::floor(height * k)))};
}

void composite_placements(Raster8& background, int document_width, int document_height,
                          const std::vector<CreatorPlacement>& placements,
                          const std::map<std::string, const Design*>& designs, const std::string& fallback_alignment,
                          const Executor& executor) {
  if (document_width <= 0 || document_height <= 0) throw EngineError("PSD width must be greater than 0");
  // The sides are floored separately, so the scales can differ slightly: 843 / 1600 against 632 /
  // 1200.
  const double scale_x = static_cast<double>(background.width) / document_width;
  const double scale_y = static_cast<double>(background.height) / document_height;
  for (const CreatorPlacement& placement : placements) {
    const auto found = designs.find(placement.id);
    // A skipped placement's blend mode is not checked.
    if (found == designs.end() || !found->second) continue;
    const BlendMode mode = writer_blend_mode(placement.blendMode);
    const double strength = std::isfinite(placement.opacity) ? std::clamp(placement.opacity, 0.0, 1.0) : 1.0;
    const Raster8 artwork = project_placement(placement, *found->second, background.width, background.height,
                                              fallback_alignment, scale_x, scale_y, executor);
    // Rows are independent, so bands may share one placement's artwork.
    executor.for_each_row_band(artwork.height, 32, [&](int first_row, int end_row) {
      for (int y = first_row; y < end_row; ++y)
        source_over_row(background.pixel(artwork.left, artwork.top + y), artwork.pixel(0, y), artwork.width, strength,
                        mode, false);
    });
  }
}

}  // namespace quillmere::engine::creator

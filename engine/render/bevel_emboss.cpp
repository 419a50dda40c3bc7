#include "engine/render/bevel_emboss.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/render/blend.hpp"
#include "engine/render/box_blur.hpp"
#include "engine/render/mask_field.hpp"

namespace quillmere::engine {
namespace {

using psd::BevelStyle;

constexpr int kBandRows = 16;

// The relief is the shape's alpha through two box passes, each reaching
// this share of the span to either side (together a tent as wide as the
// span), with a slope of one span per unit of relief at a depth of 100 %.
// Fitted against the editor's inner bevels and embosses, whose shading it
// matches within two levels.
constexpr double kBoxShare = 0.49;

// The styles drawn, by BevelStyle: those matched against the editor's.
// An outer bevel is made the same way but no file shows the editor's to
// compare with; a pillow emboss of a small size comes out visibly off (its
// shading spreads further in the editor's); a stroke emboss is not made.
// Only the smooth technique is made (the chisels' sharper relief is not).
constexpr bool kStyleMatched[] = {false, true, true, false, false};

}  // namespace

bool drawable_bevel(const psd::Effect& effect) {
  if (!effect.bevel) return false;
  const psd::Bevel& bevel = *effect.bevel;
  return kStyleMatched[static_cast<std::size_t>(bevel.style)] && bevel.technique == psd::BevelTechnique::Smooth &&
         bevel.linearGloss && !bevel.contour && !bevel.texture && bevel.shadowMode &&
         is_supported_blend_mode(*bevel.shadowMode);
}

int bevel_reach(const psd::Effect& effect) {
  const double soften = effect.bevel ? effect.bevel->soften : 0;
  return static_cast<int>(std::ceil(effect.size + soften)) + 2;
}

BevelShading bevel_shading(const psd::Effect& effect, const std::uint8_t* shape, int width, int height,
                           const Executor& executor) {
  const psd::Bevel& bevel = *effect.bevel;
  BevelShading shading;
  shading.inside = bevel.style != BevelStyle::OuterBevel;
  shading.outside = bevel.style != BevelStyle::InnerBevel;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  shading.highlight.assign(count, 0);
  shading.shadow.assign(count, 0);
  if (count == 0) return shading;
  // An emboss raises half its size inside the edge and half outside.
  const bool both_sides = bevel.style == BevelStyle::Emboss || bevel.style == BevelStyle::PillowEmboss;
  const double span = std::max(1.0, effect.size) * (both_sides ? 0.5 : 1.0);
  const int radius = static_cast<int>(std::lround(span * kBoxShare));
  const int soften = static_cast<int>(std::ceil(bevel.soften * 1.5));
  // The relief is made over the box padded with empty pixels as far as
  // the passes reach, so that the box's edges (the document's) do not
  // repeat the shape.
  const int pad = 2 * radius + soften + 1;
  const int pw = width + 2 * pad, ph = height + 2 * pad;
  BevelShading::Plane relief(static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph), 0.0f);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      relief[static_cast<std::size_t>(y + pad) * pw + static_cast<std::size_t>(x + pad)] =
          shape[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] / 255.0f;
  box_blur_plane(relief.data(), pw, ph, {2 * radius + 1, 2 * radius + 1, 0}, executor);
  if (bevel.soften > 0) box_blur_plane(relief.data(), pw, ph, blur_boxes(bevel.soften / 2), executor);
  const double slope = span * bevel.depth * (bevel.up ? 1 : -1);
  const double angle = effect.angle * std::numbers::pi / 180, altitude = bevel.altitude * std::numbers::pi / 180;
  const double lx = std::cos(altitude) * std::cos(angle), ly = -std::cos(altitude) * std::sin(angle),
               lz = std::max(1e-3, std::sin(altitude));
  const bool pillow = bevel.style == BevelStyle::PillowEmboss;
  executor.for_each_row_band(height, kBandRows, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      const float* row = relief.data() + static_cast<std::size_t>(y + pad) * pw + pad;
      for (int x = 0; x < width; ++x) {
        const float* at = row + x;
        double gx = (at[1] - at[-1]) / 2.0 * slope, gy = (at[pw] - at[-pw]) / 2.0 * slope;
        // The pillow's outer half slopes the other way.
        if (pillow && *at < 0.5f) gx = -gx, gy = -gy;
        // The surface normal (−gx, −gy, 1) against the light, relative to
        // the flat ground's lighting.
        const double shade = (-gx * lx - gy * ly + lz) / std::sqrt(gx * gx + gy * gy + 1);
        const std::size_t p = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
        if (shade > lz)
          shading.highlight[p] = static_cast<float>(std::min(1.0, (shade - lz) / std::max(1e-6, 1 - lz)));
        else
          shading.shadow[p] = static_cast<float>(std::min(1.0, (lz - shade) / lz));
      }
    }
  });
  return shading;
}

}  // namespace quillmere::engine

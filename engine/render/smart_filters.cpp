#include "engine/render/smart_filters.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/render/blend.hpp"
#include "engine/render/box_blur.hpp"
#include "engine/render/mask_field.hpp"

namespace quillmere::engine {
namespace {

// Gaussian Blur's filter class.
constexpr const char* kGaussianBlur = "GsnB";

// Rows (or columns) per band of work.
constexpr int kBandLines = 16;

bool drawn(const psd::SmartFilters& filters, const psd::SmartFilter& filter) {
  return filters.enabled && filter.enabled;
}

bool drawable_blur(const psd::SmartFilter& filter) {
  return filter.filterClass == kGaussianBlur && filter.blendMode && is_supported_blend_mode(*filter.blendMode);
}

// A plane of premultiplied samples: value × alpha (or alpha × 255), at most
// 65025, so three truncating box passes lose less than 3 / 65025.
using Plane = std::vector<std::uint16_t, PixelAllocator<std::uint16_t>>;

std::uint8_t round_byte(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
}

// The raster grown by `reach` on each side, within the document; new
// pixels are transparent.
Raster8 grown(const Raster8& raster, int reach, int document_width, int document_height) {
  const int left = std::max(0, std::min(raster.left, raster.left - reach));
  const int top = std::max(0, std::min(raster.top, raster.top - reach));
  const int right = std::min(document_width, raster.left + raster.width + reach);
  const int bottom = std::min(document_height, raster.top + raster.height + reach);
  Raster8 out;
  out.left = std::min(left, raster.left);
  out.top = std::min(top, raster.top);
  out.width = std::max(right, raster.left + raster.width) - out.left;
  out.height = std::max(bottom, raster.top + raster.height) - out.top;
  out.data.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4, 0);
  for (int y = 0; y < raster.height; ++y)
    std::copy_n(raster.pixel(0, y), static_cast<std::size_t>(raster.width) * 4,
                out.pixel(raster.left - out.left, raster.top - out.top + y));
  return out;
}

// G takes F by the filter's mode and opacity (see apply_smart_filters).
void mix_filtered(Raster8& unfiltered, Raster8 filtered, BlendMode mode, double opacity, const Executor& executor) {
  if (mode == BlendMode::Normal && opacity >= 1) {
    unfiltered = std::move(filtered);
    return;
  }
  executor.for_each_row_band(unfiltered.height, kBandLines, [&](int first, int end) {
    for (int y = first; y < end; ++y)
      for (int x = 0; x < unfiltered.width; ++x) {
        std::uint8_t* g = unfiltered.pixel(x, y);
        const std::uint8_t* f = filtered.pixel(x, y);
        const double ga = g[3] / 255.0, fa = f[3] / 255.0;
        double mixed[3] = {f[0] / 255.0, f[1] / 255.0, f[2] / 255.0};
        if (mode != BlendMode::Normal && ga > 0) {
          const double backdrop[3] = {g[0] / 255.0, g[1] / 255.0, g[2] / 255.0};
          double blended[3];
          blend_rgb(mode, backdrop, mixed, blended);
          for (int k = 0; k < 3; ++k) mixed[k] = (1 - ga) * mixed[k] + ga * blended[k];
        }
        const double alpha = ga + (fa - ga) * opacity;
        if (alpha <= 0) {
          g[0] = g[1] = g[2] = g[3] = 0;
          continue;
        }
        for (int k = 0; k < 3; ++k) {
          const double gc = g[k] / 255.0;
          g[k] = round_byte((gc * ga + (mixed[k] * fa - gc * ga) * opacity) / alpha * 255);
        }
        g[3] = round_byte(alpha * 255);
      }
  });
}

}  // namespace

std::vector<std::string> smart_filter_refusals(const psd::SmartFilters& filters) {
  std::vector<std::string> reasons;
  for (const auto& filter : filters.filters) {
    if (!drawn(filters, filter)) continue;
    if (filter.filterClass != kGaussianBlur) {
      reasons.push_back("smart filter \"" + filter.name + "\" is not supported");
      continue;
    }
    if (!filter.blendMode || !is_supported_blend_mode(*filter.blendMode)) {
      const std::string mode =
          filter.blendMode ? std::string(blend_mode_name(*filter.blendMode)) : filter.blendModeName;
      reasons.push_back("smart filter \"" + filter.name + "\" blend mode \"" + mode + "\" is not supported");
    }
  }
  return reasons;
}

int gaussian_blur_reach(double sigma) {
  int reach = 0;
  for (const int size : blur_boxes(sigma)) reach += std::max(0, (size - 1) / 2);
  return reach;
}

Raster8 gaussian_blur(const Raster8& raster, double sigma, const Executor& executor) {
  Raster8 out;
  out.left = raster.left;
  out.top = raster.top;
  out.width = raster.width;
  out.height = raster.height;
  out.data.resize(raster.data.size());
  const int width = raster.width, height = raster.height;
  if (width <= 0 || height <= 0) return out;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

  Plane alpha(count), colour(count);
  for (std::size_t p = 0; p < count; ++p) alpha[p] = static_cast<std::uint16_t>(raster.data[p * 4 + 3] * 255);
  box_blur_plane(alpha.data(), width, height, blur_boxes(sigma), executor);
  for (std::size_t p = 0; p < count; ++p) out.data[p * 4 + 3] = round_byte(alpha[p] / 255.0);

  for (std::size_t k = 0; k < 3; ++k) {
    for (std::size_t p = 0; p < count; ++p)
      colour[p] = static_cast<std::uint16_t>(raster.data[p * 4 + k] * raster.data[p * 4 + 3]);
    box_blur_plane(colour.data(), width, height, blur_boxes(sigma), executor);
    for (std::size_t p = 0; p < count; ++p)
      out.data[p * 4 + k] = alpha[p] == 0 ? 0 : round_byte(colour[p] * 255.0 / alpha[p]);
  }
  return out;
}

Raster8 apply_smart_filters(const psd::SmartFilters& filters, Raster8 placed, int document_width, int document_height,
                            const Executor& executor) {
  for (const auto& filter : filters.filters) {
    if (!drawn(filters, filter) || !drawable_blur(filter)) continue;
    const double sigma = filter.radius.value_or(0);
    if (!(sigma > 0) || filter.opacity <= 0 || placed.width <= 0 || placed.height <= 0) continue;
    executor.check_cancelled();
    placed = grown(placed, gaussian_blur_reach(sigma), document_width, document_height);
    Raster8 blurred = gaussian_blur(placed, sigma, executor);
    mix_filtered(placed, std::move(blurred), drawing_blend_mode(*filter.blendMode), filter.opacity, executor);
  }
  return placed;
}

}  // namespace quillmere::engine

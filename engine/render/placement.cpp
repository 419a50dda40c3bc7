#include "engine/render/placement.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/engine_error.hpp"
#include "engine/psd/placement_geometry.hpp"
#include "engine/render/blend.hpp"
#include "engine/render/projection.hpp"
#include "engine/render/template_scan.hpp"

namespace quillmere::engine {
namespace {

int round_half_up(double value) { return static_cast<int>(std::floor(value + 0.5)); }

const std::set<std::string>& pasting_modes() {
  static const std::set<std::string> modes = {"fullBleed", "preserve",   "stretch",    "widthLock",
                                              "heightLock", "contentFit", "contentFill"};
  return modes;
}

const std::set<std::string>& alignments() {
  static const std::set<std::string> values = {"center", "top", "bottom", "left", "right"};
  return values;
}

// The container: the record's size when finite and above 0, else the
// design's (at least 1).
std::pair<double, double> container_size(const psd::Layer& layer, const Raster8& design) {
  const auto& placed = *layer.placedLayer;
  const auto usable = [](const std::optional<double>& v) { return v && std::isfinite(*v) && *v > 0; };
  return {usable(placed.width) ? *placed.width : std::max(1, design.width),
          usable(placed.height) ? *placed.height : std::max(1, design.height)};
}

}  // namespace

PlacementMode normalise_mode(const PlacementMode& mode) {
  PlacementMode out;
  if (pasting_modes().count(mode.pastingMode)) out.pastingMode = mode.pastingMode;
  if (alignments().count(mode.alignment)) out.alignment = mode.alignment;
  return out;
}

PlacementMode mode_for(const PlacementModes& modes, const std::string& placement_id,
                       const std::optional<std::string>& linked_file_id) {
  if (auto found = modes.byPlacementId.find(placement_id); found != modes.byPlacementId.end())
    return normalise_mode(found->second);
  if (linked_file_id)
    if (auto found = modes.byLinkedFileId.find(*linked_file_id); found != modes.byLinkedFileId.end())
      return normalise_mode(found->second);
  return normalise_mode(modes.fallback);
}

Design make_design(Raster8 pixels) {
  Design design;
  int left = pixels.width, top = pixels.height, right = -1, bottom = -1;
  for (int y = 0; y < pixels.height; ++y) {
    const std::uint8_t* row = pixels.pixel(0, y);
    for (int x = 0; x < pixels.width; ++x)
      if (row[x * 4 + 3] > 0) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  }
  design.sourceBox = right < 0 ? PixelBox{0, 0, pixels.width, pixels.height}
                               : PixelBox{left, top, right - left + 1, bottom - top + 1};
  design.pixels = std::move(pixels);
  return design;
}

std::pair<int, int> fit_size(double sw, double sh, double bw, double bh, const std::string& pasting_mode) {
  const auto box = std::pair<int, int>{round_half_up(bw), round_half_up(bh)};
  if (sw <= 0 || sh <= 0 || bw <= 0 || bh <= 0) return box;
  const double aspect = sw / sh;
  if (pasting_mode == "preserve" || pasting_mode == "contentFit") {
    if (aspect > bw / bh) return {box.first, std::max(1, round_half_up(bw / aspect))};
    return {std::max(1, round_half_up(bh * aspect)), box.second};
  }
  if (pasting_mode == "heightLock") return {std::min(std::max(1, round_half_up(bh * aspect)), box.first), box.second};
  if (pasting_mode == "widthLock") return {box.first, std::min(std::max(1, round_half_up(bw / aspect)), box.second)};
  return box;
}

std::pair<int, int> align_offset(int w, int h, int bw, int bh, const PlacementMode& mode) {
  int x = round_half_up(bw / 2.0 - w / 2.0), y = round_half_up(bh / 2.0 - h / 2.0);
  const std::string& a = mode.alignment;
  const bool horizontal = mode.pastingMode != "widthLock", vertical = mode.pastingMode != "heightLock";
  if (horizontal && a == "left") x = 0;
  if (horizontal && a == "right") x = bw - w;
  if (vertical && a == "top") y = 0;
  if (vertical && a == "bottom") y = bh - h;
  return {x, y};
}

std::array<std::uint8_t, 4> lookup_bilinear(const Raster8& design, double x, double y) noexcept {
  const double fx = std::floor(x), fy = std::floor(y);
  const double tx = x - fx, ty = y - fy;
  const auto clamp_x = [&](double v) { return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(design.width - 1))); };
  const auto clamp_y = [&](double v) { return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(design.height - 1))); };
  const int x0 = clamp_x(fx), x1 = clamp_x(fx + 1), y0 = clamp_y(fy), y1 = clamp_y(fy + 1);
  const std::uint8_t* p00 = design.pixel(x0, y0);
  const std::uint8_t* p10 = design.pixel(x1, y0);
  const std::uint8_t* p01 = design.pixel(x0, y1);
  const std::uint8_t* p11 = design.pixel(x1, y1);
  std::array<std::uint8_t, 4> out{};
  for (int c = 0; c < 4; ++c) {
    const double top = p00[c] + (p10[c] - p00[c]) * tx, bottom = p01[c] + (p11[c] - p01[c]) * tx;
    out[static_cast<std::size_t>(c)] =
        static_cast<std::uint8_t>(std::clamp(std::floor(top + (bottom - top) * ty + 0.5), 0.0, 255.0));
  }
  return out;
}

Raster8 place_design(const psd::Layer& layer, const Design& design, const PlacementMode& requested,
                     int document_width, int document_height, const std::optional<UnderlayColour>& underlay) {
  const auto quad = layer.placedLayer ? scan_quad(layer) : std::nullopt;
  if (!quad)
    throw EngineError("Smart object \"" + (layer.name.empty() ? std::string("layer") : layer.name) +
                      "\" has no usable transform for replacement");
  const auto envelope = layer.placedLayer ? psd::envelope_of(layer.placedLayer->warp) : std::nullopt;
  const auto [container_width, container_height] = container_size(layer, design.pixels);
  const PlacementMode mode = normalise_mode(requested);
  const Raster8& pixels = design.pixels;

  Raster8 placed;
  if (mode.pastingMode == "fullBleed") {
    placed = project(
        [&](double u, double v) { return lookup_bilinear(pixels, u * pixels.width - 0.5, v * pixels.height - 0.5); },
        *quad, envelope, document_width, document_height);
  } else {
    // The source box fitted and aligned into the paste box (the whole
    // container until the visible-region analysis narrows it).
    const PixelBox& sb = design.sourceBox;
    const int paste_left = 0, paste_top = 0;
    const int paste_width = std::max(1, round_half_up(container_width));
    const int paste_height = std::max(1, round_half_up(container_height));
    const auto [fitted_width, fitted_height] = fit_size(sb.width, sb.height, paste_width, paste_height, mode.pastingMode);
    const auto [fitted_left, fitted_top] = align_offset(fitted_width, fitted_height, paste_width, paste_height, mode);
    placed = project(
        [&, fitted_width = fitted_width, fitted_height = fitted_height, fitted_left = fitted_left,
         fitted_top = fitted_top](double u, double v) -> std::array<std::uint8_t, 4> {
          const double x = u * container_width - paste_left - fitted_left;
          const double y = v * container_height - paste_top - fitted_top;
          if (x < 0 || y < 0 || x > fitted_width || y > fitted_height) return {0, 0, 0, 0};
          return lookup_bilinear(pixels, sb.left + x / fitted_width * sb.width - 0.5,
                                 sb.top + y / fitted_height * sb.height - 0.5);
        },
        *quad, envelope, document_width, document_height);
  }
  if (!underlay) return placed;

  // An opaque 8 × 8 raster of the underlay colour, projected the same way
  // in full bleed, with the design drawn over it.
  Raster8 base = project(
      [&](double, double) { return std::array<std::uint8_t, 4>{(*underlay)[0], (*underlay)[1], (*underlay)[2], 255}; },
      *quad, envelope, document_width, document_height);
  for (int y = 0; y < placed.height; ++y)
    for (int x = 0; x < placed.width; ++x) {
      const std::uint8_t* source = placed.pixel(x, y);
      const int bx = placed.left + x - base.left, by = placed.top + y - base.top;
      if (source[3] == 0 || bx < 0 || by < 0 || bx >= base.width || by >= base.height) continue;
      source_over(base.pixel(bx, by), source, source[3] / 255.0, BlendMode::Normal, false);
    }
  return base;
}

}  // namespace quillmere::engine

#include "engine/render/mask_field.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/engine_error.hpp"
#include "engine/psd/reader.hpp"
#include "engine/render/box_blur.hpp"

namespace quillmere::engine {

std::array<int, 3> blur_boxes(double sigma) {
  const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int wl = static_cast<int>(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  const int wu = wl + 2;
  const double m_exact = (12 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9) / (-4.0 * wl - 4);
  const int m = static_cast<int>(std::floor(m_exact + 0.5));
  std::array<int, 3> boxes{};
  for (int i = 0; i < 3; ++i) boxes[static_cast<std::size_t>(i)] = i < m ? wl : wu;
  return boxes;
}

void blur_mask(MaskField& field, double sigma) {
  if (field.width <= 0 || field.height <= 0) return;
  std::vector<std::uint8_t> line;
  for (const int size : blur_boxes(sigma)) {
    const int radius = std::min((size - 1) / 2, (std::min(field.width, field.height) - 1) / 2);
    box_pass_lines(field.values.data(), field.width, 0, field.height, 1, field.width, radius, line);
    box_pass_lines(field.values.data(), field.height, 0, field.width, field.width, 1, radius, line);
  }
}

std::optional<MaskField> mask_field(const psd::Layer& layer) {
  if (!layer.mask || layer.mask->disabled || !layer.mask->imageData) return std::nullopt;
  const psd::MaskRecord& mask = *layer.mask;
  const psd::Raster pixels = psd::to_8bit(*mask.imageData);
  if (pixels.width == 0 || pixels.height == 0) return std::nullopt;

  MaskField plain;
  plain.left = mask.left;
  plain.top = mask.top;
  plain.width = static_cast<int>(pixels.width);
  plain.height = static_cast<int>(pixels.height);
  plain.defaultValue = mask.defaultColor;
  plain.values.resize(static_cast<std::size_t>(plain.width) * static_cast<std::size_t>(plain.height));
  for (std::size_t p = 0; p < plain.values.size(); ++p) plain.values[p] = pixels.data[p * 4];
  // A mask's density below 1 lets that share of the hidden part show:
  // v' = 255 − round((255 − v) × density), the value outside likewise.
  const double density = (mask.fromVectorData ? mask.vectorMaskDensity : mask.userMaskDensity).value_or(1.0);
  if (density >= 0 && density < 1) {
    const auto thin = [density](std::uint8_t v) {
      return static_cast<std::uint8_t>(255 - std::floor((255 - v) * density + 0.5));
    };
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) table[static_cast<std::size_t>(v)] = thin(static_cast<std::uint8_t>(v));
    for (auto& v : plain.values) v = table[v];
    plain.defaultValue = table[plain.defaultValue];
  }

  const double sigma = std::max(mask.userMaskFeather.value_or(0), mask.vectorMaskFeather.value_or(0));
  if (!(sigma > 0)) return plain;

  // The area: the vector mask's points when there are any, else the mask.
  double area_left = plain.left, area_top = plain.top;
  double area_right = plain.left + plain.width, area_bottom = plain.top + plain.height;
  bool from_vector = false;
  if (layer.vectorMask) {
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    for (const auto& [x, y] : layer.vectorMask->points) {
      if (!from_vector) {
        min_x = max_x = x;
        min_y = max_y = y;
        from_vector = true;
      }
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
    }
    if (from_vector) {
      area_left = std::floor(min_x);
      area_top = std::floor(min_y);
      area_right = std::floor(max_x) + 1;
      area_bottom = std::floor(max_y) + 1;
    }
  }
  // A damaged feather or vector path must not size the field beyond what
  // the reader would ever allocate.
  const double grow_exact = std::ceil(2.6 * sigma);
  const double span_x = area_right - area_left + 2 * grow_exact, span_y = area_bottom - area_top + 2 * grow_exact;
  if (!(span_x * span_y <= 2147483648.0) || std::abs(area_left) > 1e9 || std::abs(area_top) > 1e9)
    throw EngineError("Exceeded memory limit");
  const int grow = static_cast<int>(grow_exact);
  const int left = static_cast<int>(area_left) - (area_left == 0 ? 0 : grow);
  const int top = static_cast<int>(area_top) - (area_top == 0 ? 0 : grow);
  const int right = static_cast<int>(area_right) + grow, bottom = static_cast<int>(area_bottom) + grow;

  MaskField field;
  field.left = left;
  field.top = top;
  field.width = std::max(0, right - left);
  field.height = std::max(0, bottom - top);
  field.defaultValue = plain.defaultValue;
  field.values.assign(static_cast<std::size_t>(field.width) * static_cast<std::size_t>(field.height),
                      plain.defaultValue);
  // Copy what lies in both the un-grown area and the mask rectangle.
  const int copy_left = std::max<int>(static_cast<int>(area_left), plain.left);
  const int copy_top = std::max<int>(static_cast<int>(area_top), plain.top);
  const int copy_right = std::min<int>(static_cast<int>(area_right), plain.left + plain.width);
  const int copy_bottom = std::min<int>(static_cast<int>(area_bottom), plain.top + plain.height);
  for (int y = copy_top; y < copy_bottom; ++y)
    for (int x = copy_left; x < copy_right; ++x)
      field.values[static_cast<std::size_t>(y - field.top) * static_cast<std::size_t>(field.width) +
                   static_cast<std::size_t>(x - field.left)] =
          plain.values[static_cast<std::size_t>(y - plain.top) * static_cast<std::size_t>(plain.width) +
                       static_cast<std::size_t>(x - plain.left)];
  blur_mask(field, sigma);
  return field;
}

}  // namespace quillmere::engine

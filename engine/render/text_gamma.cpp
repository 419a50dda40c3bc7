#include "engine/render/text_gamma.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/render/blend.hpp"

namespace quillmere::engine {
namespace {

constexpr double kTextGamma = 1.45;

double srgb_to_linear(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double linear_to_srgb(double v) {
  return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

std::uint8_t round_byte(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
}

// Each byte's place in the blending space, computed once.
const std::array<double, 256>& to_blend_space() {
  static const auto table = [] {
    std::array<double, 256> values{};
    for (int v = 0; v < 256; ++v) values[v] = std::pow(srgb_to_linear(v / 255.0), 1 / kTextGamma);
    return values;
  }();
  return table;
}

std::uint8_t from_blend_space(double u) {
  return round_byte(linear_to_srgb(std::pow(std::clamp(u, 0.0, 1.0), kTextGamma)) * 255);
}

// One source pixel (alpha above 0) over one target pixel in the blending
// space, with a = source alpha / 255 × strength.
void gamma_over(std::uint8_t* target, const std::uint8_t* source, double a) noexcept {
  if (a <= 0) return;
  const auto& space = to_blend_space();
  const double ab = target[3] / 255.0;
  const double ao = a + ab * (1 - a);
  for (int c = 0; c < 3; ++c)
    target[c] = from_blend_space((a * space[source[c]] + (1 - a) * ab * space[target[c]]) / ao);
  target[3] = round_byte(ao * 255);
}

int largest_difference(const std::uint8_t* a, const std::uint8_t* b) {
  int largest = 0;
  for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(a[c] - b[c]));
  return largest;
}

}  // namespace

void text_source_over_row(std::uint8_t* target, const std::uint8_t* source, int count, double strength) noexcept {
  const bool full = strength == 1.0;
  for (int i = 0; i < count; ++i, target += 4, source += 4) {
    const std::uint8_t alpha = source[3];
    if (alpha == 0) continue;
    if (full && (alpha == 255 || target[3] == 0))
      std::memcpy(target, source, 4);
    else
      gamma_over(target, source, alpha / 255.0 * strength);
  }
}

TextGammaEvidence weigh_text_gamma_row(const std::uint8_t* backdrop, const std::uint8_t* source,
                                       const std::uint8_t* merged, int count, double strength) noexcept {
  TextGammaEvidence evidence;
  for (int i = 0; i < count; ++i, backdrop += 4, source += 4, merged += 4) {
    if (source[3] == 0 || source[3] == 255 || backdrop[3] != 255) continue;
    const double a = source[3] / 255.0 * strength;
    std::uint8_t with[4], without[4];
    std::memcpy(with, backdrop, 4);
    std::memcpy(without, backdrop, 4);
    gamma_over(with, source, a);
    source_over(without, source, a, BlendMode::Normal, false);
    const bool with_close = largest_difference(with, merged) <= 2;
    const bool without_close = largest_difference(without, merged) <= 2;
    if (with_close && !without_close) ++evidence.withGamma;
    if (without_close && !with_close) ++evidence.without;
  }
  return evidence;
}

}  // namespace quillmere::engine

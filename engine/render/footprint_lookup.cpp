#include "engine/render/footprint_lookup.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace quillmere::engine {
namespace {

constexpr int kMaxTaps = 8;

// Premultiplied sums: colour × alpha × weight for r, g, b, alpha × weight.
using Sums = std::array<double, 4>;

// floor by truncation where that is the same (0 up, well inside int): a
// call to floor costs more than the rest of a tap.
double whole(double v) noexcept {
  return v >= 0 && v < 1e9 ? static_cast<double>(static_cast<int>(v)) : std::floor(v);
}

// One axis of a bilinear read: the two neighbours (edges repeat).
std::pair<int, int> neighbours(double first, int size) noexcept {
  if (first >= 0 && first < size - 1) return {static_cast<int>(first), static_cast<int>(first) + 1};
  const double last = size - 1;
  return {static_cast<int>(std::clamp(first, 0.0, last)), static_cast<int>(std::clamp(first + 1, 0.0, last))};
}

void add_bilinear(const Raster8& level, double x, double y, double weight, Sums& sums) noexcept {
  const double fx = whole(x), fy = whole(y);
  const double tx = x - fx, ty = y - fy;
  const auto [x0, x1] = neighbours(fx, level.width);
  const auto [y0, y1] = neighbours(fy, level.height);
  const std::uint8_t* p00 = level.pixel(x0, y0);
  const std::uint8_t* p10 = level.pixel(x1, y0);
  const std::uint8_t* p01 = level.pixel(x0, y1);
  const std::uint8_t* p11 = level.pixel(x1, y1);
  const double top = (1 - ty) * weight, bottom = ty * weight;
  const double a00 = p00[3] * ((1 - tx) * top), a10 = p10[3] * (tx * top);
  const double a01 = p01[3] * ((1 - tx) * bottom), a11 = p11[3] * (tx * bottom);
  for (std::size_t c = 0; c < 3; ++c) sums[c] += p00[c] * a00 + p10[c] * a10 + p01[c] * a01 + p11[c] * a11;
  sums[3] += a00 + a10 + a01 + a11;
}

// The calls below stand in for ceil, log2 and ldexp, which are calls into
// the maths library here and cost more than a tap.

// ceil for 0 ≤ v ≤ 8 (less is 0).
int whole_up(double v) noexcept {
  const int truncated = static_cast<int>(v);
  return truncated + (truncated < v);
}

// 2^k for |k| < 1023, from the bits.
double power_of_two(int k) noexcept {
  return std::bit_cast<double>(static_cast<std::uint64_t>(1023 + k) << 52);
}

// log2 of v ≥ 1, within 0.01 (plenty for blending two levels): the
// exponent from the bits, the mantissa's share by a quadratic exact at
// both ends, so it is continuous and rises with v.
double rough_log2(double v) noexcept {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const int exponent = static_cast<int>(bits >> 52) - 1023;
  const double t = std::bit_cast<double>((bits & 0x000f'ffff'ffff'ffffULL) | 0x3ff0'0000'0000'0000ULL) - 1;
  return exponent + t * (1.34 - 0.34 * t);
}

std::uint8_t to_byte(double value) noexcept {
  return static_cast<std::uint8_t>(static_cast<int>(std::clamp(value + 0.5, 0.0, 255.0)));
}

}  // namespace

bool footprint_shrinks(const PixelFootprint& f) noexcept {
  const double right = f.rightX * f.rightX + f.rightY * f.rightY, down = f.downX * f.downX + f.downY * f.downY;
  return std::max(right, down) > 2;
}

std::array<std::uint8_t, 4> lookup_footprint(const Raster8& design, const std::vector<Raster8>& levels, double x,
                                             double y, const PixelFootprint& f) noexcept {
  // A footprint that spans the whole design (a design shrunk to a point)
  // shows its mean: the 1 × 1 level.
  if (!levels.empty() && std::abs(f.rightX) + std::abs(f.downX) >= design.width &&
      std::abs(f.rightY) + std::abs(f.downY) >= design.height) {
    const std::uint8_t* mean = levels.back().pixel(0, 0);
    return {mean[0], mean[1], mean[2], mean[3]};
  }
  // A footprint with no finite size (a point near the horizon) reads the
  // coarsest level.
  const auto tame = [](double length) { return length < 1e9 ? length : 1e9; };
  const double right = tame(std::sqrt(f.rightX * f.rightX + f.rightY * f.rightY));
  const double down = tame(std::sqrt(f.downX * f.downX + f.downY * f.downY));
  const bool along_right = right >= down;
  const double major = along_right ? right : down, minor = along_right ? down : right;
  // An endless or undefined direction spreads no taps (they would land on
  // no pixel).
  const auto direction = [](double v) { return std::isfinite(v) ? v : 0.0; };
  const double major_x = direction(along_right ? f.rightX : f.downX);
  const double major_y = direction(along_right ? f.rightY : f.downY);
  // A square footprint measured through a mapping comes out a hair
  // uneven; that must not double its taps.
  const double stretch = std::min(major / std::max(minor, 1.0) - 1e-3, double{kMaxTaps});
  const int taps = std::max(1, whole_up(stretch));
  const double tap_share = 1.0 / taps;
  const double spacing = std::max({major * tap_share, minor, 1.0});
  const int deepest = static_cast<int>(levels.size());
  // Level 1 takes over from √2 (where the bilinear read stops covering
  // the footprint) to 2 (where its pixels are the footprint), so the
  // filter grows without a step from the bilinear read on.
  const double octaves = rough_log2(spacing);
  const double level = std::min(octaves < 1 ? std::max(0.0, 2 * octaves - 1) : octaves, static_cast<double>(deepest));
  const int low = static_cast<int>(level);
  const double high_share = low < deepest ? level - low : 0;
  const auto at = [&](int k) -> const Raster8& { return k == 0 ? design : levels[static_cast<std::size_t>(k - 1)]; };

  Sums sums{};
  for (int i = 0; i < taps; ++i) {
    const double offset = (i + 0.5) * tap_share - 0.5;
    const double tap_x = x + offset * major_x, tap_y = y + offset * major_y;
    for (const auto& [k, share] : {std::pair{low, 1 - high_share}, std::pair{low + 1, high_share}}) {
      if (share <= 0) continue;
      // Level k's pixels are 2^k design pixels: its coordinates halve k
      // times around pixel edges, not centres.
      const double scale = power_of_two(-k);
      add_bilinear(at(k), (tap_x + 0.5) * scale - 0.5, (tap_y + 0.5) * scale - 0.5, share * tap_share, sums);
    }
  }
  std::array<std::uint8_t, 4> out{};
  out[3] = to_byte(sums[3]);
  if (sums[3] > 0) {
    const double unweight = 1 / sums[3];
    for (std::size_t c = 0; c < 3; ++c) out[c] = to_byte(sums[c] * unweight);
  }
  return out;
}

}  // namespace quillmere::engine

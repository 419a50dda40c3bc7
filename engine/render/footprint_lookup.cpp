#include "engine/render/footprint_lookup.hpp"

#include <algorithm>
#include <cmath>

namespace quillmere::engine {
namespace {

constexpr int kMaxTaps = 8;
constexpr double kOnePixel = 1.001;

// Premultiplied sums: colour × alpha × weight for r, g, b, alpha × weight.
using Sums = std::array<double, 4>;

// floor by truncation where that is the same (0 up, well inside int): a
// call to floor costs more than the rest of a tap.
double whole(double v) noexcept {
  return v >= 0 && v < 1e9 ? static_cast<double>(static_cast<int>(v)) : std::floor(v);
}

void add_bilinear(const Raster8& level, double x, double y, double weight, Sums& sums) noexcept {
  const double fx = whole(x), fy = whole(y);
  const double tx = x - fx, ty = y - fy;
  const double last_x = level.width - 1, last_y = level.height - 1;
  const int x0 = static_cast<int>(std::clamp(fx, 0.0, last_x)), x1 = static_cast<int>(std::clamp(fx + 1, 0.0, last_x));
  const int y0 = static_cast<int>(std::clamp(fy, 0.0, last_y)), y1 = static_cast<int>(std::clamp(fy + 1, 0.0, last_y));
  const auto add = [&](int column, int row, double share) {
    const std::uint8_t* p = level.pixel(column, row);
    const double alpha = p[3] * share;
    sums[0] += p[0] * alpha;
    sums[1] += p[1] * alpha;
    sums[2] += p[2] * alpha;
    sums[3] += alpha;
  };
  add(x0, y0, (1 - tx) * (1 - ty) * weight);
  add(x1, y0, tx * (1 - ty) * weight);
  add(x0, y1, (1 - tx) * ty * weight);
  add(x1, y1, tx * ty * weight);
}

std::uint8_t to_byte(double value) noexcept {
  return static_cast<std::uint8_t>(static_cast<int>(std::clamp(value + 0.5, 0.0, 255.0)));
}

}  // namespace

bool footprint_shrinks(const PixelFootprint& f) noexcept {
  const double right = f.rightX * f.rightX + f.rightY * f.rightY, down = f.downX * f.downX + f.downY * f.downY;
  return std::max(right, down) > kOnePixel * kOnePixel;
}

std::array<std::uint8_t, 4> lookup_footprint(const Raster8& design, const std::vector<Raster8>& levels, double x,
                                             double y, const PixelFootprint& f) noexcept {
  // A footprint with no finite size (a point near the horizon) reads the
  // coarsest level.
  const auto tame = [](double length) { return length < 1e9 ? length : 1e9; };
  const double right = tame(std::sqrt(f.rightX * f.rightX + f.rightY * f.rightY));
  const double down = tame(std::sqrt(f.downX * f.downX + f.downY * f.downY));
  const bool along_right = right >= down;
  const double major = along_right ? right : down, minor = along_right ? down : right;
  const double major_x = along_right ? f.rightX : f.downX, major_y = along_right ? f.rightY : f.downY;
  // A square footprint measured through a mapping comes out a hair
  // uneven; that must not double its taps.
  const double stretch = major / std::max(minor, 1.0);
  const int taps = static_cast<int>(std::clamp(std::ceil(stretch - 1e-3), 1.0, double{kMaxTaps}));
  const double spacing = std::max({major / taps, minor, 1.0});
  const int deepest = static_cast<int>(levels.size());
  const double level = std::min(std::log2(spacing), static_cast<double>(deepest));
  const int low = static_cast<int>(level);
  const double high_share = low < deepest ? level - low : 0;
  const auto at = [&](int k) -> const Raster8& { return k == 0 ? design : levels[static_cast<std::size_t>(k - 1)]; };

  Sums sums{};
  for (int i = 0; i < taps; ++i) {
    const double offset = (i + 0.5) / taps - 0.5;
    const double tap_x = x + offset * major_x, tap_y = y + offset * major_y;
    for (const auto& [k, share] : {std::pair{low, 1 - high_share}, std::pair{low + 1, high_share}}) {
      if (share <= 0) continue;
      // Level k's pixels are 2^k design pixels: its coordinates halve k
      // times around pixel edges, not centres.
      const double scale = 1.0 / static_cast<double>(std::uint64_t{1} << k);
      add_bilinear(at(k), (tap_x + 0.5) * scale - 0.5, (tap_y + 0.5) * scale - 0.5, share / taps, sums);
    }
  }
  std::array<std::uint8_t, 4> out{};
  out[3] = to_byte(sums[3]);
  if (sums[3] > 0)
    for (int c = 0; c < 3; ++c) out[static_cast<std::size_t>(c)] = to_byte(sums[static_cast<std::size_t>(c)] / sums[3]);
  return out;
}

}  // namespace quillmere::engine

#include "engine/render/design_levels.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace quillmere::engine {

Raster8 halve(const Raster8& level, const Executor& executor) {
  Raster8 out;
  out.width = (level.width + 1) / 2;
  out.height = (level.height + 1) / 2;
  out.data.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  // Output pixel i sits between source pixels 2i and 2i + 1 and reads
  // 2i − 1 … 2i + 2 with weights 1, 3, 3, 1 (64 in all over the 4 × 4).
  // The filter is separable and the sums are exact integers, so each band
  // filters its source rows across once (alpha-weighted colour and alpha)
  // and then combines four of them down.
  constexpr std::array<int, 4> kWeights = {1, 3, 3, 1};
  const auto clamped = [](int i, int size) { return std::clamp(i, 0, size - 1); };
  const std::size_t across_width = static_cast<std::size_t>(out.width) * 4;
  executor.for_each_row_band(out.height, 16, [&](int first_row, int end_row) {
    // Source rows 2·first − 1 … 2·(end − 1) + 2, filtered across.
    const int first_source = 2 * first_row - 1, sources = 2 * (end_row - first_row) + 2;
    std::vector<int> across(across_width * static_cast<std::size_t>(sources));
    for (int r = 0; r < sources; ++r) {
      const std::uint8_t* source = level.pixel(0, clamped(first_source + r, level.height));
      int* sums = across.data() + across_width * static_cast<std::size_t>(r);
      for (int column = 0; column < out.width; ++column, sums += 4)
        for (int k = 0; k < 4; ++k) {
          const std::uint8_t* p = source + clamped(2 * column - 1 + k, level.width) * 4;
          const int weighted = kWeights[k] * p[3];
          sums[0] += weighted * p[0];
          sums[1] += weighted * p[1];
          sums[2] += weighted * p[2];
          sums[3] += weighted;
        }
    }
    for (int row = first_row; row < end_row; ++row) {
      const int* rows = across.data() + across_width * static_cast<std::size_t>(2 * (row - first_row));
      std::uint8_t* target = out.pixel(0, row);
      for (std::size_t column = 0; column < across_width; column += 4, target += 4) {
        std::array<int, 4> sum{};
        for (int k = 0; k < 4; ++k)
          for (std::size_t c = 0; c < 4; ++c) sum[c] += kWeights[k] * rows[across_width * k + column + c];
        const int alpha = sum[3];
        for (std::size_t c = 0; c < 3; ++c)
          target[c] = alpha > 0 ? static_cast<std::uint8_t>((sum[c] + alpha / 2) / alpha) : 0;
        target[3] = static_cast<std::uint8_t>((alpha + 32) / 64);
      }
    }
  });
  return out;
}

const std::vector<Raster8>& DesignLevels::of(const Raster8& pixels, const Executor& executor) const {
  State& state = *state_;
  if (state.built.load(std::memory_order_acquire)) return state.levels;
  const std::lock_guard lock(state.building);
  if (state.built.load(std::memory_order_relaxed)) return state.levels;
  // Built aside, so a cancelled build leaves nothing half made.
  std::vector<Raster8> levels;
  if (static_cast<std::size_t>(pixels.width) * pixels.height * 4 <= kMaxDesignBytes)
    for (const Raster8* previous = &pixels; previous->width > 1 || previous->height > 1; previous = &levels.back())
      levels.push_back(halve(*previous, executor));
  state.levels = std::move(levels);
  state.built.store(true, std::memory_order_release);
  return state.levels;
}

}  // namespace quillmere::engine

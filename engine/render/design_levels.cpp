#include "engine/render/design_levels.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace quillmere::engine {

Raster8 halve(const Raster8& level, const Executor& executor) {
  Raster8 out;
  out.width = (level.width + 1) / 2;
  out.height = (level.height + 1) / 2;
  out.data.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  // Output pixel i sits between source pixels 2i and 2i + 1 and reads
  // 2i − 1 … 2i + 2 with weights 1, 3, 3, 1 (64 in all over the 4 × 4).
  constexpr std::array<int, 4> kWeights = {1, 3, 3, 1};
  const auto clamped = [](int i, int size) { return std::clamp(i, 0, size - 1); };
  executor.for_each_row_band(out.height, 16, [&](int first_row, int end_row) {
    for (int row = first_row; row < end_row; ++row) {
      std::array<const std::uint8_t*, 4> rows{};
      for (int k = 0; k < 4; ++k) rows[k] = level.pixel(0, clamped(2 * row - 1 + k, level.height));
      for (int column = 0; column < out.width; ++column) {
        std::array<int, 4> columns{};
        for (int k = 0; k < 4; ++k) columns[k] = clamped(2 * column - 1 + k, level.width) * 4;
        int alpha = 0;
        std::array<int, 3> colour{};
        for (int j = 0; j < 4; ++j)
          for (int i = 0; i < 4; ++i) {
            const std::uint8_t* p = rows[j] + columns[i];
            const int weighted = kWeights[j] * kWeights[i] * p[3];
            alpha += weighted;
            colour[0] += weighted * p[0];
            colour[1] += weighted * p[1];
            colour[2] += weighted * p[2];
          }
        std::uint8_t* target = out.pixel(column, row);
        for (int c = 0; c < 3; ++c)
          target[c] = alpha > 0 ? static_cast<std::uint8_t>((colour[c] + alpha / 2) / alpha) : 0;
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

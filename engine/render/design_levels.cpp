#include "engine/render/design_levels.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace quillmere::engine {

namespace {

// One output pixel's four reads along an axis: source index and weight
// (the binomial's times the source's own weight).
struct AxisTaps {
  std::array<int, 4> index{};
  std::array<double, 4> weight{};
};

// Output i sits between source pixels 2i and 2i + 1 and reads 2i − 1 …
// 2i + 2 with weights 1, 3, 3, 1. Reads past an edge mirror back onto the
// edge pixel (−1 is 0; w is w − 1 for an even w), except past the last of
// an odd w, where the pixel 2i + 1 does not exist and those reads weigh
// nothing: every source pixel then hands on 4/8 of its weight. `masses`
// empty means all 1; `halved` gets each output's weight (its reads' sum
// over 8).
std::vector<AxisTaps> axis_taps(int size, const std::vector<double>& masses, std::vector<double>& halved) {
  constexpr std::array<double, 4> kWeights = {1, 3, 3, 1};
  const int outputs = (size + 1) / 2;
  std::vector<AxisTaps> taps(static_cast<std::size_t>(outputs));
  halved.assign(static_cast<std::size_t>(outputs), 0);
  for (int i = 0; i < outputs; ++i) {
    AxisTaps& t = taps[static_cast<std::size_t>(i)];
    for (int k = 0; k < 4; ++k) {
      int source = 2 * i - 1 + k;
      double weight = kWeights[static_cast<std::size_t>(k)];
      if (source < 0) source = 0;
      if (source >= size) {
        if (size % 2) weight = 0;
        source = size - 1;
      }
      if (!masses.empty()) weight *= masses[static_cast<std::size_t>(source)];
      t.index[static_cast<std::size_t>(k)] = source;
      t.weight[static_cast<std::size_t>(k)] = weight;
      halved[static_cast<std::size_t>(i)] += weight / 8;
    }
  }
  return taps;
}

std::uint8_t rounded(double value) {
  return static_cast<std::uint8_t>(static_cast<int>(std::clamp(value + 0.5, 0.0, 255.0)));
}

}  // namespace

Raster8 halve(const Raster8& level, const Executor& executor, const LevelWeights& weights, LevelWeights* halved) {
  Raster8 out;
  out.width = (level.width + 1) / 2;
  out.height = (level.height + 1) / 2;
  out.data.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  LevelWeights next;
  const std::vector<AxisTaps> across_taps = axis_taps(level.width, weights.columns, next.columns);
  const std::vector<AxisTaps> down_taps = axis_taps(level.height, weights.rows, next.rows);
  // The filter is separable: each band filters its source rows across once
  // (weighted colour × alpha, colour weight and alpha × weight) and then
  // combines four of them down.
  std::vector<double> across_weight(across_taps.size());
  for (std::size_t column = 0; column < across_taps.size(); ++column)
    for (double w : across_taps[column].weight) across_weight[column] += w;
  const std::size_t across_width = static_cast<std::size_t>(out.width) * 4;
  executor.for_each_row_band(out.height, 16, [&](int first_row, int end_row) {
    const int first_source = down_taps[static_cast<std::size_t>(first_row)].index[0];
    const int last_source = down_taps[static_cast<std::size_t>(end_row - 1)].index[3];
    const int sources = last_source - first_source + 1;
    std::vector<double> across(across_width * static_cast<std::size_t>(sources));
    for (int r = 0; r < sources; ++r) {
      const std::uint8_t* source = level.pixel(0, first_source + r);
      double* sums = across.data() + across_width * static_cast<std::size_t>(r);
      for (const AxisTaps& t : across_taps) {
        for (std::size_t k = 0; k < 4; ++k) {
          const std::uint8_t* p = source + t.index[k] * 4;
          const double weighted = t.weight[k] * p[3];
          sums[0] += weighted * p[0];
          sums[1] += weighted * p[1];
          sums[2] += weighted * p[2];
          sums[3] += weighted;
        }
        sums += 4;
      }
    }
    for (int row = first_row; row < end_row; ++row) {
      const AxisTaps& down = down_taps[static_cast<std::size_t>(row)];
      const double down_weight = down.weight[0] + down.weight[1] + down.weight[2] + down.weight[3];
      std::uint8_t* target = out.pixel(0, row);
      for (std::size_t column = 0; column < across_width; column += 4, target += 4) {
        std::array<double, 4> sum{};
        for (std::size_t k = 0; k < 4; ++k) {
          const double* sums = across.data() + across_width * static_cast<std::size_t>(down.index[k] - first_source);
          for (std::size_t c = 0; c < 4; ++c) sum[c] += down.weight[k] * sums[column + c];
        }
        const double alpha = sum[3], total = down_weight * across_weight[column / 4];
        for (std::size_t c = 0; c < 3; ++c) target[c] = alpha > 0 ? rounded(sum[c] / alpha) : 0;
        target[3] = total > 0 ? rounded(alpha / total) : 0;
      }
    }
  });
  if (halved) *halved = std::move(next);
  return out;
}

const std::vector<Raster8>& DesignLevels::of(const Raster8& pixels, const Executor& executor) const {
  State& state = *state_;
  if (state.built.load(std::memory_order_acquire)) return state.levels;
  const std::lock_guard lock(state.building);
  if (state.built.load(std::memory_order_relaxed)) return state.levels;
  // Built aside, so a cancelled build leaves nothing half made.
  std::vector<Raster8> levels;
  if (static_cast<std::size_t>(pixels.width) * pixels.height * 4 <= kMaxDesignBytes) {
    LevelWeights weights;
    for (const Raster8* previous = &pixels; previous->width > 1 || previous->height > 1; previous = &levels.back()) {
      LevelWeights next;
      levels.push_back(halve(*previous, executor, weights, &next));
      weights = std::move(next);
    }
  }
  state.levels = std::move(levels);
  state.built.store(true, std::memory_order_release);
  return state.levels;
}

}  // namespace quillmere::engine

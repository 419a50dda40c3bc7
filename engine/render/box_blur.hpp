#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "engine/parallel/executor.hpp"

namespace quillmere::engine {

// One running-sum box pass of radius r along lines [first, end) of `length`
// samples, `step` apart within a line and `line_step` apart between lines:
// each sample becomes the mean of the 2r + 1 samples around it (truncated
// for integer samples), edges repeating. `line` is scratch, reused from
// call to call.
template <class Sample>
void box_pass_lines(Sample* data, int length, int first, int end, std::ptrdiff_t step, std::ptrdiff_t line_step,
                    int radius, std::vector<Sample>& line) {
  using Sum = std::conditional_t<std::is_floating_point_v<Sample>, double, std::int64_t>;
  if (radius <= 0 || length <= 0) return;
  line.resize(static_cast<std::size_t>(length));
  const int window = 2 * radius + 1;
  for (int l = first; l < end; ++l) {
    Sample* start = data + l * line_step;
    for (int i = 0; i < length; ++i) line[static_cast<std::size_t>(i)] = start[i * step];
    const auto at = [&](int i) {
      return static_cast<Sum>(line[static_cast<std::size_t>(std::clamp(i, 0, length - 1))]);
    };
    Sum sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += at(i);
    for (int i = 0; i < length; ++i) {
      start[i * step] = static_cast<Sample>(sum / window);
      sum += at(i + radius + 1) - at(i - radius);
    }
  }
}

// The pass of box_pass_lines down columns [first, end) of a `width` ×
// `height` plane, with the same sums and results, taken a row at a time.
template <class Sample>
void box_pass_columns(Sample* data, int width, int height, int first, int end, int radius) {
  using Sum = std::conditional_t<std::is_floating_point_v<Sample>, double, std::int64_t>;
  if (radius <= 0 || height <= 0 || end <= first) return;
  const int columns = end - first;
  const int window = 2 * radius + 1;
  std::vector<Sample> original(static_cast<std::size_t>(columns) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    std::copy_n(data + static_cast<std::ptrdiff_t>(y) * width + first, columns,
                original.begin() + static_cast<std::ptrdiff_t>(y) * columns);
  const auto row = [&](int y) {
    return original.data() + static_cast<std::ptrdiff_t>(std::clamp(y, 0, height - 1)) * columns;
  };
  std::vector<Sum> sums(static_cast<std::size_t>(columns), 0);
  for (int i = -radius; i <= radius; ++i) {
    const Sample* r = row(i);
    for (int c = 0; c < columns; ++c) sums[static_cast<std::size_t>(c)] += static_cast<Sum>(r[c]);
  }
  for (int y = 0; y < height; ++y) {
    Sample* out = data + static_cast<std::ptrdiff_t>(y) * width + first;
    const Sample* entering = row(y + radius + 1);
    const Sample* leaving = row(y - radius);
    for (int c = 0; c < columns; ++c) {
      Sum& sum = sums[static_cast<std::size_t>(c)];
      out[c] = static_cast<Sample>(sum / window);
      sum += static_cast<Sum>(entering[c]) - static_cast<Sum>(leaving[c]);
    }
  }
}

// Box passes of the given sizes (rows, then columns, per pass) over a
// `width` × `height` plane, split into row (and column) bands on the
// executor; a size below 3 passes nothing.
template <class Sample>
void box_blur_plane(Sample* plane, int width, int height, const std::array<int, 3>& sizes, const Executor& executor) {
  constexpr int kBandLines = 16;
  for (const int size : sizes) {
    const int radius = (size - 1) / 2;
    if (radius <= 0) continue;
    executor.for_each_row_band(height, kBandLines, [&](int first, int end) {
      std::vector<Sample> line;
      box_pass_lines(plane, width, first, end, 1, width, radius, line);
    });
    // Columns in bands of adjacent columns, walked row by row so that reads
    // stay contiguous: the same sums as box_pass_lines down each column.
    executor.for_each_row_band(width, kBandLines,
                               [&](int first, int end) { box_pass_columns(plane, width, height, first, end, radius); });
  }
}

}  // namespace quillmere::engine

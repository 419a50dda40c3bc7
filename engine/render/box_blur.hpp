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
    executor.for_each_row_band(width, kBandLines, [&](int first, int end) {
      std::vector<Sample> line;
      box_pass_lines(plane, height, first, end, width, 1, radius, line);
    });
  }
}

}  // namespace quillmere::engine

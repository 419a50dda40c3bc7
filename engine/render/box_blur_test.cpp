// The row-by-row column pass against the plain running sum down each
// column: the same results for every size, radius and sample type.
#include "engine/render/box_blur.hpp"

#include <gtest/gtest.h>

#include <random>

namespace quillmere::engine {
namespace {

template <class Sample>
void expect_same_columns(int width, int height, int radius, Sample top) {
  std::mt19937 random(static_cast<unsigned>(width * 131 + height * 17 + radius));
  std::vector<Sample> plane(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (auto& value : plane) value = static_cast<Sample>(std::uniform_real_distribution<double>(0, top)(random));
  std::vector<Sample> plain = plane, by_rows = plane, line;
  box_pass_lines(plain.data(), height, 0, width, width, 1, radius, line);
  // Two bands, as the executor may split them.
  box_pass_columns(by_rows.data(), width, height, 0, width / 2, radius);
  box_pass_columns(by_rows.data(), width, height, width / 2, width, radius);
  EXPECT_EQ(by_rows, plain) << width << " x " << height << " radius " << radius;
}

TEST(BoxBlur, ColumnPassMatchesTheRunningSumDownEachColumn) {
  const int sizes[][2] = {{1, 1}, {7, 5}, {33, 17}, {3, 64}};
  for (const auto& size : sizes)
    for (const int radius : {1, 2, 5, 20}) {
      expect_same_columns<std::uint8_t>(size[0], size[1], radius, 255);
      expect_same_columns<std::uint16_t>(size[0], size[1], radius, 65025);
      expect_same_columns<double>(size[0], size[1], radius, 1);
    }
}

}  // namespace
}  // namespace quillmere::engine

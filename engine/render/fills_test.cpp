#include "engine/render/fills.hpp"

#include <gtest/gtest.h>

#include "engine/engine_error.hpp"

namespace quillmere::engine {
namespace {

using psd::GradientStyle;

psd::GradientFill black_to_white(GradientStyle style) {
  psd::GradientFill fill;
  fill.style = style;
  fill.colorStops = {{{0, 0, 0}, 0, 0.5}, {{255, 255, 255}, 1, 0.5}};
  return fill;
}

TEST(Fills, SolidColour) {
  const Raster8 raster = solid_fill({12.9, 300, -4}, 3, 2);
  EXPECT_EQ(raster.data.size(), 24u);
  EXPECT_EQ(std::vector<int>(raster.data.begin(), raster.data.begin() + 4), std::vector<int>({12, 255, 0, 255}));
}

TEST(Fills, LinearGradientPositions) {
  const Raster8 raster = gradient_fill(black_to_white(GradientStyle::Linear), 200, 1);
  // Column 0 sits at 0.0025, column 199 at 0.9975.
  EXPECT_EQ(raster.pixel(0, 0)[0], 1);  // round(0.0025 × 255) = round(0.6375)
  EXPECT_EQ(raster.pixel(199, 0)[0], 254);
  EXPECT_EQ(raster.pixel(100, 0)[3], 255);
  psd::GradientFill reversed = black_to_white(GradientStyle::Linear);
  reversed.reverse = true;
  EXPECT_EQ(gradient_fill(reversed, 200, 1).pixel(0, 0)[0], 254);
}

TEST(Fills, RadialFade) {
  psd::GradientFill fade = black_to_white(GradientStyle::Radial);
  fade.colorStops[1].color = {0, 0, 0};
  fade.opacityStops = {{1, 0, 0.5}, {0, 1, 0.5}};
  const Raster8 raster = gradient_fill(fade, 101, 101);
  // Beside the centre p ≈ 0.014: only the last few thresholds lie below it.
  EXPECT_GE(raster.pixel(50, 50)[3], 250);
  EXPECT_LT(raster.pixel(50, 50)[3], 255);
  EXPECT_NEAR(raster.pixel(50, 25)[3], 127, 2);  // p ≈ 0.505, about T127
  EXPECT_EQ(raster.pixel(0, 50)[3], 0);          // p = 50.5 / 50.5 = 1 > T1
  // Thresholds fall from T1 to T255 through the editor's rows.
  EXPECT_NEAR(radial_fade_threshold(1), 0.99364708, 1e-12);
  EXPECT_NEAR(radial_fade_threshold(128), 0.49902413, 1e-12);
  EXPECT_NEAR(radial_fade_threshold(255), 0.00052361, 1e-12);
  for (int i = 1; i < 255; ++i) EXPECT_GT(radial_fade_threshold(i), radial_fade_threshold(i + 1)) << i;
}

TEST(Fills, RefusedGradients) {
  try {
    gradient_fill(black_to_white(GradientStyle::Angle), 4, 4);
    ADD_FAILURE();
  } catch (const EngineError& error) {
    EXPECT_STREQ(error.what(), "gradient style \"angle\" is not supported");
  }
  psd::GradientFill empty = black_to_white(GradientStyle::Linear);
  empty.colorStops.clear();
  try {
    gradient_fill(empty, 4, 4);
    ADD_FAILURE();
  } catch (const EngineError& error) {
    EXPECT_STREQ(error.what(), "gradient has no color stops");
  }
}

}  // namespace
}  // namespace quillmere::engine

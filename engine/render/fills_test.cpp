#include "engine/render/fills.hpp"

#include <gtest/gtest.h>

#include "engine/engine_error.hpp"

namespace quillmere::engine {
namespace {

using psd::Json;

Json black_to_white(const std::string& style) {
  return Json{{"type", "solid"},
              {"style", style},
              {"angle", 0},
              {"scale", 1},
              {"reverse", false},
              {"offset", {{"x", 0}, {"y", 0}}},
              {"colorStops",
               Json::array({Json{{"color", {{"r", 0}, {"g", 0}, {"b", 0}}}, {"location", 0}, {"midpoint", 0.5}},
                            Json{{"color", {{"r", 255}, {"g", 255}, {"b", 255}}}, {"location", 1}, {"midpoint", 0.5}}})},
              {"opacityStops", Json::array()}};
}

TEST(Fills, SolidColour) {
  const Raster8 raster = solid_fill(Json{{"r", 12.9}, {"g", 300}, {"b", "x"}}, 3, 2);
  EXPECT_EQ(raster.data.size(), 24u);
  EXPECT_EQ(std::vector<int>(raster.data.begin(), raster.data.begin() + 4), std::vector<int>({12, 255, 0, 255}));
}

TEST(Fills, LinearGradientPositions) {
  const Raster8 raster = gradient_fill(black_to_white("linear"), 200, 1);
  // Column 0 sits at 0.0025, column 199 at 0.9975.
  EXPECT_EQ(raster.pixel(0, 0)[0], 1);    // round(0.0025 × 255) = round(0.6375)
  EXPECT_EQ(raster.pixel(199, 0)[0], 254);
  EXPECT_EQ(raster.pixel(100, 0)[3], 255);
  Json reversed = black_to_white("linear");
  reversed["reverse"] = true;
  EXPECT_EQ(gradient_fill(reversed, 200, 1).pixel(0, 0)[0], 254);
}

TEST(Fills, RadialFade) {
  Json fade = black_to_white("radial");
  fade["colorStops"][1]["color"] = {{"r", 0}, {"g", 0}, {"b", 0}};
  fade["opacityStops"] = Json::array({Json{{"opacity", 1}, {"location", 0}, {"midpoint", 0.5}},
                                      Json{{"opacity", 0}, {"location", 1}, {"midpoint", 0.5}}});
  const Raster8 raster = gradient_fill(fade, 101, 101);
  // Beside the centre p ≈ 0.014: only the last few thresholds lie below it.
  EXPECT_GE(raster.pixel(50, 50)[3], 250);
  EXPECT_LT(raster.pixel(50, 50)[3], 255);
  EXPECT_NEAR(raster.pixel(50, 25)[3], 127, 2);  // p ≈ 0.505, about T127
  EXPECT_EQ(raster.pixel(0, 50)[3], 0);     // p = 50.5 / 50.5 = 1 > T1
  // Thresholds fall from T1 to T255 through the editor's rows.
  EXPECT_NEAR(radial_fade_threshold(1), 0.99364708, 1e-12);
  EXPECT_NEAR(radial_fade_threshold(128), 0.49902413, 1e-12);
  EXPECT_NEAR(radial_fade_threshold(255), 0.00052361, 1e-12);
  for (int i = 1; i < 255; ++i) EXPECT_GT(radial_fade_threshold(i), radial_fade_threshold(i + 1)) << i;
}

TEST(Fills, RefusedGradients) {
  Json angle = black_to_white("angle");
  try {
    gradient_fill(angle, 4, 4);
    ADD_FAILURE();
  } catch (const EngineError& error) {
    EXPECT_STREQ(error.what(), "gradient style \"angle\" is not supported");
  }
  Json empty = black_to_white("linear");
  empty["colorStops"] = Json::array();
  try {
    gradient_fill(empty, 4, 4);
    ADD_FAILURE();
  } catch (const EngineError& error) {
    EXPECT_STREQ(error.what(), "gradient has no color stops");
  }
}

}  // namespace
}  // namespace quillmere::engine

#include "engine/render/adjustments.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quillmere::engine {
namespace {

psd::Adjustment brightness_contrast(double brightness, double contrast, bool legacy = true) {
  return psd::BrightnessContrastAdjustment{.brightness = brightness, .contrast = contrast, .useLegacy = legacy};
}

TEST(Adjustments, ContrastFactorRows) {
  struct Case {
    double contrast, factor;
  };
  const Case cases[] = {{0, 1},           {1, 1.01562542},  {10, 1.15689078}, {25, 1.40967994}, {50, 1.99212598},
                        {75, 3.33789954}, {90, 6.79393939}, {97, 17},         {99, 33},         {100, 65},
                        {-50, 0.5},       {-100, 0},        {150, 65}};
  for (const auto& c : cases) EXPECT_NEAR(contrast_factor(c.contrast), c.factor, 1e-9) << c.contrast;
  // Between the rows the curve rises smoothly.
  double previous = 1;
  for (int c = 1; c <= 100; ++c) {
    EXPECT_GT(contrast_factor(c), previous) << c;
    previous = contrast_factor(c);
  }
  EXPECT_NEAR(contrast_factor(50.5), (contrast_factor(50) + contrast_factor(51)) / 2, 1e-12);
}

TEST(Adjustments, BrightnessContrastTables) {
  auto table = adjustment_table(brightness_contrast(20, 0));
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)[0][100], 120);
  EXPECT_EQ((*table)[2][250], 255);
  table = adjustment_table(brightness_contrast(0, 50));
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)[1][100], 73);   // round(−27 × 1.99212598 + 127)
  EXPECT_EQ((*table)[1][200], 255);  // 272, clamped
  EXPECT_FALSE(adjustment_table(brightness_contrast(0, 0)));
  EXPECT_FALSE(adjustment_table(brightness_contrast(30, 10, false)));
}

// The editor's own output, read from files it saved: brightness 20 with
// contrast 57 (between the known factor rows), and brightness −23 with
// contrast −26 (the brightness after the contrast). The tables must meet
// it within a level.
TEST(Adjustments, LegacyBrightnessContrastMeetsTheEditor) {
  struct Case {
    double brightness, contrast;
    int input, editor;
  };
  const Case cases[] = {{20, 57, 54, 4},    {20, 57, 61, 20},     {20, 57, 77, 57},    {20, 57, 93, 95},
                        {20, 57, 101, 113}, {20, 57, 109, 132},   {20, 57, 125, 169},  {20, 57, 141, 206},
                        {20, 57, 157, 243}, {-23, -26, 8, 16},    {-23, -26, 16, 22},  {-23, -26, 32, 34},
                        {-23, -26, 64, 57}, {-23, -26, 128, 105}, {-23, -26, 192, 152}};
  for (const auto& c : cases) {
    const auto table = adjustment_table(brightness_contrast(c.brightness, c.contrast));
    ASSERT_TRUE(table);
    EXPECT_NEAR((*table)[0][static_cast<std::size_t>(c.input)], c.editor, 1)
        << c.brightness << ", " << c.contrast << ": " << c.input;
  }
}

TEST(Adjustments, LevelsTables) {
  psd::LevelsAdjustment levels;
  levels.rgb = {.shadowInput = 10, .highlightInput = 245};
  auto table = adjustment_table(levels);
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)[0][10], 0);
  EXPECT_EQ((*table)[0][245], 255);
  EXPECT_EQ((*table)[0][128], 128);  // round(118/235 × 255)
  const psd::LevelsAdjustment identity;
  EXPECT_FALSE(adjustment_table(identity));
  // A gamma on one channel only changes that channel.
  psd::LevelsAdjustment red_gamma;
  red_gamma.red.midtoneInput = 2.0;
  table = adjustment_table(red_gamma);
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)[0][64], static_cast<int>(std::floor(std::sqrt(64 / 255.0) * 255 + 0.5)));
  EXPECT_EQ((*table)[1][64], 64);
}

TEST(Adjustments, InvertPosterizeAndCurvesTables) {
  auto table = adjustment_table(psd::InvertAdjustment{});
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)[0][0], 255);
  EXPECT_EQ((*table)[2][200], 55);

  // Four levels: 0..63 → 0, 64..127 → 85, 128..191 → 170, 192..255 → 255.
  table = adjustment_table(psd::PosterizeAdjustment{4});
  ASSERT_TRUE(table);
  for (const auto& [in, out] : {std::pair{0, 0}, {63, 0}, {64, 85}, {127, 85}, {128, 170}, {192, 255}, {255, 255}})
    EXPECT_EQ((*table)[1][static_cast<std::size_t>(in)], out) << in;

  psd::CurvesAdjustment curves;
  curves.composite.points = {{0, 0}, {128, 200}, {255, 255}};
  table = adjustment_table(curves);
  ASSERT_TRUE(table);
  // The spline passes through its points, rises between them and stays in 0..255.
  EXPECT_EQ((*table)[0][128], 200);
  EXPECT_EQ((*table)[0][0], 0);
  EXPECT_EQ((*table)[0][255], 255);
  for (std::size_t v = 1; v < 256; ++v) ASSERT_GE((*table)[0][v], (*table)[0][v - 1]) << v;

  // A channel's own curve comes first, then the composite: red turned over, then lifted.
  psd::CurvesAdjustment both;
  both.red.points = {{0, 255}, {255, 0}};
  both.composite.points = {{0, 40}, {255, 255}};
  table = adjustment_table(both);
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)[0][255], 40);
  EXPECT_EQ((*table)[0][0], 255);
  EXPECT_EQ((*table)[1][0], 40);  // green takes only the composite
  // Flat beyond the end points.
  psd::CurvesAdjustment clipped;
  clipped.composite.points = {{50, 0}, {200, 255}};
  table = adjustment_table(clipped);
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)[0][20], 0);
  EXPECT_EQ((*table)[0][230], 255);

  psd::CurvesAdjustment identity;
  identity.green.points = {{0, 0}, {255, 255}};
  EXPECT_FALSE(adjustment_table(identity));
}

}  // namespace
}  // namespace quillmere::engine

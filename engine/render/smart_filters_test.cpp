#include "engine/render/smart_filters.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/testing/rasters.hpp"

namespace quillmere::engine {
namespace {

using testing::filled;

// 255 × the share of a unit Gaussian of standard deviation σ left of `x`.
double normal_share(double x, double sigma) {
  return 255 * 0.5 * std::erfc(-x / (sigma * std::sqrt(2.0)));
}

psd::SmartFilter blur(double radius, double opacity = 1, BlendMode mode = BlendMode::Normal) {
  psd::SmartFilter filter;
  filter.name = "Gaussian Blur";
  filter.filterClass = "GsnB";
  filter.radius = radius;
  filter.opacity = opacity;
  filter.blendMode = mode;
  return filter;
}

// A sharp edge becomes the normal curve (within what three box passes
// approximate), and colours are weighted by alpha: red fading into
// transparency stays red instead of darkening towards the transparent
// pixels' black.
TEST(SmartFilters, GaussianBlurFollowsTheNormalCurveWeighingColoursByAlpha) {
  for (const double sigma : {1.5, 4.0, 9.0}) {
    Raster8 edge = filled(120, 3, {0, 0, 0, 255});
    for (int y = 0; y < 3; ++y)
      for (int x = 60; x < 120; ++x) edge.pixel(x, y)[0] = edge.pixel(x, y)[1] = edge.pixel(x, y)[2] = 255;
    const Raster8 blurred = gaussian_blur(edge, sigma);
    ASSERT_EQ(blurred.width, 120);
    for (int x = 20; x < 100; ++x) {
      const double want = normal_share(x + 0.5 - 60, sigma);
      EXPECT_NEAR(blurred.pixel(x, 1)[0], want, 5) << "sigma " << sigma << " x " << x;
      EXPECT_EQ(blurred.pixel(x, 1)[3], 255) << "sigma " << sigma << " x " << x;
    }

    Raster8 fading = filled(120, 3, {0, 0, 0, 0});
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 60; ++x) {
        fading.pixel(x, y)[0] = 255;
        fading.pixel(x, y)[3] = 255;
      }
    const Raster8 faded = gaussian_blur(fading, sigma);
    for (int x = 20; x < 100; ++x) {
      const std::uint8_t* pixel = faded.pixel(x, 1);
      EXPECT_NEAR(pixel[3], 255 - normal_share(x + 0.5 - 60, sigma), 5) << "sigma " << sigma << " x " << x;
      if (pixel[3] > 0) {
        EXPECT_EQ((std::array<int, 3>{pixel[0], pixel[1], pixel[2]}), (std::array<int, 3>{255, 0, 0})) << x;
      }
    }
  }
}

// A 20 × 20 square of `colour` at (20, 0) in a 60 × 20 document.
Raster8 square(std::array<std::uint8_t, 4> colour) {
  Raster8 raster = filled(20, 20, colour);
  raster.left = 20;
  return raster;
}

TEST(SmartFilters, BlurMeetsTheUnfilteredPixelsByModeAndOpacity) {
  const std::array<std::uint8_t, 4> colour{200, 100, 50, 255};
  const int reach = gaussian_blur_reach(3);
  ASSERT_GT(reach, 3);
  // The blur alone, over the square grown by its reach.
  Raster8 grown = filled(20 + 2 * reach, 20, {0, 0, 0, 0});
  grown.left = 20 - reach;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) std::copy_n(colour.data(), 4, grown.pixel(x + reach, y));
  const Raster8 blurred = gaussian_blur(grown, 3);

  struct Case {
    std::string name;
    psd::SmartFilters filters;
    // The pixel at document (x, 10) for the blurred one and the sharp one
    // (transparent outside the square).
    std::function<std::array<int, 4>(const std::uint8_t* blurred, const std::uint8_t* sharp)> want;
  };
  const auto as_is = [](const std::uint8_t*, const std::uint8_t* sharp) {
    return std::array<int, 4>{sharp[0], sharp[1], sharp[2], sharp[3]};
  };
  psd::SmartFilter disabled = blur(3);
  disabled.enabled = false;
  const std::uint8_t none[4] = {0, 0, 0, 0};
  const Case cases[] = {
      {"normal at 100 % is the blur",
       {true, false, {blur(3)}},
       [](const std::uint8_t* b, const std::uint8_t*) {
         return std::array<int, 4>{b[0], b[1], b[2], b[3]};
       }},
      {"normal at 50 % mixes half",
       {true, false, {blur(3, 0.5)}},
       [](const std::uint8_t* b, const std::uint8_t* s) {
         const double alpha = (b[3] + s[3]) / 2.0;
         std::array<int, 4> out{};
         for (int k = 0; k < 3; ++k)
           out[static_cast<std::size_t>(k)] =
               alpha == 0 ? 0 : static_cast<int>(std::floor((b[k] * b[3] + s[k] * s[3]) / 2.0 / alpha + 0.5));
         out[3] = static_cast<int>(std::floor(alpha + 0.5));
         return out;
       }},
      {"multiply blends the blur onto the sharp pixels",
       {true, false, {blur(3, 1, BlendMode::Multiply)}},
       [](const std::uint8_t* b, const std::uint8_t* s) {
         if (s[3] == 0) return std::array<int, 4>{b[0], b[1], b[2], b[3]};
         std::array<int, 4> out{};
         for (int k = 0; k < 3; ++k)
           out[static_cast<std::size_t>(k)] = static_cast<int>(std::floor(b[k] / 255.0 * s[k] + 0.5));
         out[3] = b[3];
         return out;
       }},
      {"a disabled filter is passed over", {true, false, {disabled}}, as_is},
      {"the master switch off passes every filter over", {false, false, {blur(3)}}, as_is},
      {"a zero radius changes nothing", {true, false, {blur(0)}}, as_is},
  };
  const Raster8 sharp_square = square(colour);
  for (const Case& c : cases) {
    const Raster8 result = apply_smart_filters(c.filters, square(colour), 60, 20);
    for (int x = 20 - reach; x < 40 + reach; ++x) {
      const bool inside = x >= 20 && x < 40;
      const std::uint8_t* sharp = inside ? sharp_square.pixel(x - 20, 10) : none;
      const bool in_result = x >= result.left && x < result.left + result.width;
      const std::uint8_t* got = in_result ? result.pixel(x - result.left, 10) : none;
      const auto want = c.want(blurred.pixel(x - grown.left, 10), sharp);
      for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(got[k], want[static_cast<std::size_t>(k)], 1) << c.name << " x " << x << " channel " << k;
    }
  }

  // The growth stops at the document's edges, where the pixels repeat.
  Raster8 corner = filled(10, 10, colour);
  const Raster8 at_corner = apply_smart_filters({true, false, {blur(3)}}, std::move(corner), 30, 30);
  EXPECT_EQ(at_corner.left, 0);
  EXPECT_EQ(at_corner.top, 0);
  EXPECT_EQ(at_corner.width, 10 + reach);
  EXPECT_EQ(at_corner.pixel(0, 0)[3], 255);
}

TEST(SmartFilters, RefusalsNameTheFilter) {
  psd::SmartFilter motion = blur(3);
  motion.name = "Motion Blur";
  motion.filterClass = "MtnB";
  psd::SmartFilter motion_off = motion;
  motion_off.enabled = false;
  psd::SmartFilter dissolving = blur(3, 1, BlendMode::Dissolve);
  psd::SmartFilter unknown_mode = blur(3);
  unknown_mode.blendMode.reset();
  unknown_mode.blendModeName = "What";
  struct Case {
    std::string name;
    psd::SmartFilters filters;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"blur", {true, false, {blur(3)}}, {}},
      {"another filter", {true, false, {blur(3), motion}}, {"smart filter \"Motion Blur\" is not supported"}},
      {"another filter switched off", {true, false, {motion_off, blur(3)}}, {}},
      {"master switch off", {false, false, {motion, dissolving}}, {}},
      {"modes",
       {true, true, {dissolving, unknown_mode}},
       {"smart filter \"Gaussian Blur\" blend mode \"dissolve\" is not supported",
        "smart filter \"Gaussian Blur\" blend mode \"What\" is not supported"}},
  };
  for (const Case& c : cases) EXPECT_EQ(smart_filter_refusals(c.filters), c.want) << c.name;
}

}  // namespace
}  // namespace quillmere::engine

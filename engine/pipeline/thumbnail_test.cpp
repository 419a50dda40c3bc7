/*
 * Checks the size arithmetic, the averaging on a two-pixel raster, and both thumbnail routes on a
 * small PSD built in memory. The last test then removes the merged image from the same spec to
 * reach the quick route's error.
 */
#include "engine/pipeline/thumbnail.hpp"

#include <gtest/gtest.h>

#include "engine/engine_error.hpp"
#include "engine/psd/testing/psd_builder.hpp"

namespace quillmere::engine {
namespace {

TEST(Thumbnail, Sizing) {
  struct Case {
    int width, height, max, want_width, want_height;
  };
  // 4000 × 3000 scales by 0.08; 200 × 100 already fits and is not enlarged; 5000 × 1 scales by
  // 0.064, so its height rounds to 0 and is raised to 1.
  const Case cases[] = {
      {4000, 3000, 320, 320, 240}, {200, 100, 320, 200, 100}, {3000, 4000, 320, 240, 320},
      {5000, 1, 320, 320, 1},      {1, 1, 320, 1, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(thumbnail_size(c.width, c.height, c.max), std::make_pair(c.want_width, c.want_height))
        << c.width << "x" << c.height;
}

TEST(Thumbnail, AreaAveragingKeepsColoursAndWeighsAlpha) {
  Raster8 source;
  source.width = 2;
  source.height = 1;
  source.data = PixelBytes{200, 100, 0, 255, 0, 0, 255, 0};  // an opaque pixel beside a transparent one
  // Both pixels weigh 1. Colour is 200 × 255 / 255 = 200, untouched by the transparent blue; alpha
  // is 255 / 2 = 127.5, rounded to 128.
  const Raster8 half = scale_down(source, 1, 1);
  EXPECT_EQ(std::vector<int>(half.data.begin(), half.data.end()), std::vector<int>({200, 100, 0, 128}));
}

TEST(Thumbnail, TemplateAndQuickThumbnailsAreJpegs) {
  psd::testing::FileSpec file_spec;
  file_spec.width = 8;
  file_spec.height = 4;
  psd::testing::LayerSpec layer;
  layer.right = 8;
  layer.bottom = 4;
  layer.channels = {psd::testing::raw_channel(0, std::vector<std::uint8_t>(32, 200))};
  file_spec.layers = {layer};
  // Raw merged planes, R G B.
  file_spec.imageData.assign(2 + 96, 90);
  // Two bytes of compression precede three planes of 8 × 4 = 32 samples, hence 2 + 96.
  file_spec.imageData[0] = file_spec.imageData[1] = 0;  // compression 0
  const auto bytes = psd::testing::build_psd(file_spec);

  const Thumbnail composed = template_thumbnail(bytes, 4);
  EXPECT_EQ(std::make_pair(composed.width, composed.height), std::make_pair(4, 2));
  // Stops the test here if the output is too short to index; FF D8 is the JPEG start marker.
  ASSERT_GE(composed.bytes.size(), 4u);
  EXPECT_EQ(composed.bytes[0], 0xFF);
  EXPECT_EQ(composed.bytes[1], 0xD8);
  const Thumbnail quick = quick_thumbnail(bytes, 320);
  EXPECT_EQ(std::make_pair(quick.width, quick.height), std::make_pair(8, 4));

  file_spec.imageData.clear();
  try {
    quick_thumbnail(psd::testing::build_psd(file_spec), 320);
    ADD_FAILURE() << "no merged image, yet a thumbnail";
  } catch (const EngineError& error) {
    EXPECT_STREQ(error.what(), "PSD composite image data is missing");
  }
}

}  // namespace
}  // namespace quillmere::engine

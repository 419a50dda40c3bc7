#include "engine/render/mask_field.hpp"

#include <gtest/gtest.h>

namespace quillmere::engine {
namespace {

psd::Layer masked_layer(int left, int top, int width, int height, std::uint8_t value, std::uint8_t outside) {
  psd::Layer layer;
  psd::MaskRecord mask;
  mask.left = left;
  mask.top = top;
  mask.right = left + width;
  mask.bottom = top + height;
  mask.defaultColor = outside;
  psd::Raster pixels;
  pixels.width = static_cast<std::uint32_t>(width);
  pixels.height = static_cast<std::uint32_t>(height);
  pixels.data.assign(static_cast<std::size_t>(width * height * 4), value);
  mask.imageData = pixels;
  layer.mask = mask;
  return layer;
}

TEST(MaskField, BoxSizesApproximateTheGaussian) {
  EXPECT_EQ(blur_boxes(10), (std::array<int, 3>{19, 19, 21}));
  EXPECT_EQ(blur_boxes(1), (std::array<int, 3>{1, 1, 3}));
}

TEST(MaskField, PlainDisabledAndOutside) {
  psd::Layer layer = masked_layer(5, 6, 4, 3, 200, 0);
  const auto field = mask_field(layer, 400, 400);
  ASSERT_TRUE(field);
  EXPECT_NEAR(field->weight(5, 6), 200 / 255.0, 1e-12);
  EXPECT_EQ(field->weight(4, 6), 0);
  EXPECT_EQ(field->weight(9, 6), 0);
  layer.mask->disabled = true;
  EXPECT_FALSE(mask_field(layer, 400, 400));
  EXPECT_FALSE(mask_field(psd::Layer{}, 400, 400));
}

TEST(MaskField, FeatherGrowsTheAreaExceptAtTheDocumentEdge) {
  psd::Layer layer = masked_layer(0, 40, 100, 50, 255, 0);
  layer.mask->userMaskFeather = 10;
  const auto field = mask_field(layer, 400, 400);
  ASSERT_TRUE(field);
  // e = ceil(26) = 26 beyond each side, but the left edge at 0 stays.
  EXPECT_EQ(field->left, 0);
  EXPECT_EQ(field->top, 14);
  EXPECT_EQ(field->width, 126);
  EXPECT_EQ(field->height, 102);
  // Inside the mask stays (nearly) full; the edge is softened; far out is empty.
  EXPECT_GT(field->weight(50, 65), 0.95);
  const double edge = field->weight(50, 40);
  EXPECT_GT(edge, 0.3);
  EXPECT_LT(edge, 0.7);
  EXPECT_EQ(field->weight(50, 15), 0);
  // Blurring preserves a uniform field.
  MaskField flat{PixelBytes(64, 77), 8, 8, 0, 0, 77};
  blur_mask(flat, 3);
  EXPECT_TRUE(std::all_of(flat.values.begin(), flat.values.end(), [](std::uint8_t v) { return v == 77; }));
}

}  // namespace
}  // namespace quillmere::engine

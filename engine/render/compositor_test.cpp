#include "engine/render/compositor.hpp"

#include <gtest/gtest.h>

#include "engine/engine_error.hpp"

namespace quillmere::engine {
namespace {

using psd::Layer;
using Px = std::array<int, 4>;

constexpr int kSize = 4;

Layer solid_layer(const std::string& name, Px colour, int left = 0, int top = 0, int width = kSize,
                  int height = kSize) {
  Layer layer;
  layer.name = name;
  layer.left = left;
  layer.top = top;
  layer.right = left + width;
  layer.bottom = top + height;
  psd::Raster raster;
  raster.width = static_cast<std::uint32_t>(width);
  raster.height = static_cast<std::uint32_t>(height);
  for (int p = 0; p < width * height; ++p)
    for (int c = 0; c < 4; ++c) raster.data.push_back(static_cast<std::uint8_t>(colour[static_cast<std::size_t>(c)]));
  layer.imageData = raster;
  return layer;
}

Layer group(BlendMode mode, std::vector<Layer> children) {
  Layer layer;
  layer.name = "Group";
  layer.blendMode = mode;
  layer.children = std::move(children);
  return layer;
}

Raster8 composite(std::vector<Layer> layers) {
  psd::Document document;
  document.width = document.height = kSize;
  document.children = std::move(layers);
  return composite_document(document);
}

Px at(const Raster8& raster, int x, int y) {
  const std::uint8_t* p = raster.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

TEST(Compositor, EmptyTemplateIsTransparent) {
  const Raster8 raster = composite({});
  EXPECT_EQ(raster.width, kSize);
  EXPECT_TRUE(std::all_of(raster.data.begin(), raster.data.end(), [](std::uint8_t v) { return v == 0; }));
}

TEST(Compositor, BlendModesAndOpacity) {
  Layer multiply = solid_layer("Shade", {100, 150, 200, 255});
  multiply.blendMode = BlendMode::Multiply;
  multiply.opacity = 0.5;
  const Raster8 raster = composite({solid_layer("White", {255, 255, 255, 255}), multiply});
  // Half-way between white and the product (which is the colour itself):
  // 177.5, 202.5 and 227.5 before rounding, which double arithmetic lands
  // just below the half for blue.
  EXPECT_EQ(at(raster, 1, 1), (Px{178, 203, 227, 255}));
}

TEST(Compositor, IsolatedAndPassThroughGroups) {
  const Layer red = solid_layer("Red", {255, 0, 0, 255});
  Layer blue_multiply = solid_layer("Blue", {0, 0, 255, 255});
  blue_multiply.blendMode = BlendMode::Multiply;
  // Pass-through: the child multiplies onto red directly → black.
  EXPECT_EQ(at(composite({red, group(BlendMode::PassThrough, {blue_multiply})}), 0, 0), (Px{0, 0, 0, 255}));
  // Isolated normal group: the child multiplies onto nothing, then the group
  // covers red with blue.
  EXPECT_EQ(at(composite({red, group(BlendMode::Normal, {blue_multiply})}), 0, 0), (Px{0, 0, 255, 255}));
  // A pass-through group at 40 % moves each channel 40 % of the way.
  Layer faded = group(BlendMode::PassThrough, {solid_layer("Blue", {0, 0, 255, 255})});
  faded.opacity = 0.4;
  EXPECT_EQ(at(composite({red, faded}), 2, 2), (Px{153, 0, 102, 255}));
  // Over nothing, the faded group keeps its colour and only loses alpha
  // (a transparent pixel's colour below does not darken it).
  EXPECT_EQ(at(composite({faded}), 2, 2), (Px{0, 0, 255, 102}));
  // A clipped layer that draws nothing leaves the group passing through.
  Layer empty;
  empty.name = "Empty";
  empty.clipping = true;
  EXPECT_EQ(at(composite({red, group(BlendMode::PassThrough, {blue_multiply}), empty}), 0, 0), (Px{0, 0, 0, 255}));
}

TEST(Compositor, ClippingGroups) {
  Layer base = solid_layer("Base", {255, 255, 255, 255}, 0, 0, 2, kSize);  // left half only
  Layer clipped = solid_layer("Paint", {0, 128, 0, 255});
  clipped.clipping = true;
  const Raster8 raster = composite({base, clipped});
  EXPECT_EQ(at(raster, 0, 0), (Px{0, 128, 0, 255}));
  EXPECT_EQ(at(raster, 3, 0), (Px{0, 0, 0, 0}));  // never adds alpha beyond the base
  base.hidden = true;
  EXPECT_EQ(at(composite({base, clipped}), 0, 0), (Px{0, 0, 0, 0}));  // a hidden base hides its clipped layers
}

TEST(Compositor, MasksHideOnlyWhereTheyAreBlack) {
  Layer layer = solid_layer("Masked", {10, 20, 30, 255});
  psd::MaskRecord mask;
  mask.left = 1;
  mask.top = 1;
  mask.right = 3;
  mask.bottom = 3;
  mask.defaultColor = 255;
  psd::Raster values;
  values.width = values.height = 2;
  values.data.assign(16, 0);
  for (int p = 0; p < 4; ++p) values.data[static_cast<std::size_t>(p * 4 + 3)] = 255;
  mask.imageData = values;
  layer.mask = mask;
  const Raster8 raster = composite({layer});
  EXPECT_EQ(at(raster, 0, 0)[3], 255);
  EXPECT_EQ(at(raster, 1, 1)[3], 0);
  EXPECT_EQ(at(raster, 3, 3)[3], 255);
  // At density 25 % a quarter of what the mask hides stays hidden:
  // 255 − round(255 × 0.25) = 191.
  layer.mask->userMaskDensity = 0.25;
  EXPECT_EQ(at(composite({layer}), 1, 1)[3], 191);
  layer.mask->fromVectorData = true;  // a vector-made mask takes the vector density
  EXPECT_EQ(at(composite({layer}), 1, 1)[3], 0);
  layer.mask->vectorMaskDensity = 0.5;
  EXPECT_EQ(at(composite({layer}), 1, 1)[3], 127);
}

TEST(Compositor, RefusedContentStopsWithTheLayersName) {
  Layer glowing = solid_layer("Glow", {1, 2, 3, 255});
  glowing.effects = psd::LayerEffects{};
  (*glowing.effects)[psd::EffectKind::OuterGlow] = psd::EffectState::On;
  try {
    composite({glowing});
    ADD_FAILURE();
  } catch (const EngineError& error) {
    EXPECT_STREQ(error.what(), "Layer \"Glow\": layer effects are not supported (outer glow)");
  }
  Layer dissolve = solid_layer("Grain", {1, 2, 3, 255});
  dissolve.blendMode = BlendMode::Dissolve;
  try {
    composite({dissolve});
    ADD_FAILURE();
  } catch (const EngineError& error) {
    EXPECT_STREQ(error.what(), "Unsupported blend mode \"dissolve\"");
  }
}

TEST(Compositor, AdjustmentsChangeWhatLiesBelow) {
  Layer brighten;
  brighten.name = "Brighter";
  brighten.adjustment = psd::BrightnessContrastAdjustment{.brightness = 20, .contrast = 0, .useLegacy = true};
  const Raster8 raster = composite({solid_layer("Grey", {100, 100, 100, 255}), brighten});
  EXPECT_EQ(at(raster, 0, 0), (Px{120, 120, 120, 255}));
}

}  // namespace
}  // namespace quillmere::engine

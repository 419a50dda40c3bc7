#include "engine/render/template_scan.hpp"

#include <gtest/gtest.h>

#include "engine/psd/testing/psd_builder.hpp"

namespace quillmere::engine {
namespace {

using psd::EffectKind;
using psd::Layer;

Layer pixel_layer(const std::string& name) {
  Layer layer;
  layer.name = name;
  layer.right = layer.bottom = 10;
  return layer;
}

Layer placed_layer(const std::string& name) {
  Layer layer = pixel_layer(name);
  psd::PlacedLayer placed;
  placed.id = "guid-" + name;
  placed.transform = {0, 0, 10, 0, 10, 10, 0, 10};
  layer.placedLayer = placed;
  return layer;
}

Layer group(const std::string& name, std::vector<Layer> children) {
  Layer layer;
  layer.name = name;
  layer.blendMode = BlendMode::PassThrough;
  layer.children = std::move(children);
  return layer;
}

Layer with_effect(Layer layer, EffectKind kind, bool enabled = true) {
  layer.effects = psd::LayerEffects{};
  (*layer.effects)[kind] = enabled ? psd::EffectState::On : psd::EffectState::Off;
  return layer;
}

TemplateScan scan(std::vector<Layer> layers) {
  psd::Document document;
  document.width = document.height = 100;
  document.children = std::move(layers);
  TemplateScan base;
  base.path = "/lib/a.psd";
  base.name = "a.psd";
  base.width = base.height = 100;
  return scan_document(document, base);
}

TEST(TemplateScan, NotAPsdAndReaderFailures) {
  const std::string text = "0123456789";
  TemplateScan result =
      scan_template(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), "p", "n");
  EXPECT_EQ(result.status, "unsupported");
  EXPECT_EQ(result.unsupportedReason, "File is not a valid PSD");
  EXPECT_EQ(result.width, 0u);

  psd::testing::FileSpec cmyk;
  cmyk.mode = 4;
  cmyk.width = 7;
  cmyk.height = 5;
  result = scan_template(psd::testing::build_psd(cmyk), "p", "n");
  EXPECT_EQ(result.unsupportedReason, "PSD parser failed: Color mode not supported: CMYK");
  EXPECT_EQ(result.width, 7u);
  EXPECT_EQ(result.height, 5u);
  EXPECT_EQ(to_json(result).dump(),
            R"({"path":"p","name":"n","width":7,"height":5,"status":"unsupported",)"
            R"("unsupportedReason":"PSD parser failed: Color mode not supported: CMYK","placements":[]})");
}

TEST(TemplateScan, EveryReasonInWalkOrder) {
  Layer dissolve = pixel_layer("Grain");
  dissolve.blendMode = BlendMode::Dissolve;
  Layer flag = placed_layer("Flag");
  psd::WarpRecord warp;
  warp.style = "flag";
  flag.placedLayer->warp = warp;
  Layer text = pixel_layer("Title");
  text.text = true;
  Layer hidden = with_effect(pixel_layer("Hidden"), EffectKind::Stroke);
  hidden.hidden = true;
  hidden.text = true;
  const TemplateScan result =
      scan({with_effect(pixel_layer("Shadow"), EffectKind::DropShadow),
            group("Shirt", {with_effect(pixel_layer("Logo"), EffectKind::Stroke)}), dissolve, flag, text, hidden,
            with_effect(pixel_layer("Off"), EffectKind::Satin, false), placed_layer("Print")});
  EXPECT_EQ(result.status, "unsupported");
  EXPECT_EQ(
      result.unsupportedReason,
      "Shadow: layer effects are not supported (drop shadow); Shirt/Logo: layer effects are not supported (stroke); "
      "Grain: unsupported blend mode \"dissolve\"; Flag: unsupported smart-object warp style \"flag\"; "
      "Title: live text layers are not supported");
  EXPECT_TRUE(result.placements.empty());
}

TEST(TemplateScan, AdjustmentRule) {
  struct Case {
    const char* name;
    psd::Adjustment adjustment;
    std::optional<std::string> reason;
  };
  using Settings = psd::BrightnessContrastAdjustment;
  const Case cases[] = {
      {"levels", psd::LevelsAdjustment{}, std::nullopt},
      {"legacy at the limits", Settings{.brightness = 100, .contrast = -100, .useLegacy = true}, std::nullopt},
      {"legacy beyond them", Settings{.brightness = 101, .useLegacy = true},
       "adjustment layer (brightness/contrast) with out-of-range legacy values is not supported"},
      {"lab only", Settings{.labColorOnly = true},
       "adjustment layer (brightness/contrast) with labColorOnly is not supported"},
      {"non-legacy zero", Settings{}, std::nullopt},
      {"non-legacy contrast", Settings{.contrast = 5},
       "adjustment layer (brightness/contrast) with non-legacy nonzero values is not supported"},
      {"curves", psd::OtherAdjustment{"curves"}, "adjustment layer (curves) is not supported"},
  };
  for (const auto& c : cases) EXPECT_EQ(adjustment_reason(c.adjustment), c.reason) << c.name;

  Layer base = pixel_layer("Levels");
  base.adjustment = psd::LevelsAdjustment{};
  Layer clipped = pixel_layer("Clipped");
  clipped.clipping = true;
  EXPECT_EQ(scan({base, clipped, placed_layer("P")}).unsupportedReason,
            "Levels: adjustment layer used as a clipping base is not supported");
}

TEST(TemplateScan, PlacementsFollowTheVisibleWalk) {
  Layer hidden_group = group("Hidden", {placed_layer("Inside")});
  hidden_group.hidden = true;
  EXPECT_EQ(scan({hidden_group}).unsupportedReason, "No supported smart-object placements detected");

  Layer hidden_base = pixel_layer("Base");
  hidden_base.hidden = true;
  Layer clipped_to_hidden = placed_layer("Gone");
  clipped_to_hidden.clipping = true;
  Layer visible_base = pixel_layer("Shirt");
  Layer clipped_to_visible = placed_layer("  Front print  ");
  clipped_to_visible.clipping = true;
  std::vector<Layer> layers{hidden_base, clipped_to_hidden, visible_base, clipped_to_visible, placed_layer("Layer 12")};
  for (int i = 0; i < 5; ++i) layers.push_back(placed_layer("P" + std::to_string(i)));
  const TemplateScan result = scan(layers);
  ASSERT_EQ(result.status, "usable") << result.unsupportedReason.value_or("");
  ASSERT_EQ(result.placements.size(), 7u);
  EXPECT_EQ(result.placements[0].id, "placement-1");
  EXPECT_EQ(result.placements[0].label, "Front print");
  EXPECT_EQ(result.placements[0].contentLinkedFileId, "guid-  Front print  ");
  EXPECT_EQ(result.placements[1].label, "Placement 2");  // "Layer 12"
  EXPECT_EQ(result.placements[6].color, "#139bff");      // the seventh repeats the first colour
  EXPECT_EQ(result.placements[1].blendMode, BlendMode::Normal);
}

TEST(TemplateScan, LayerRectangleFallbackAndPaths) {
  Layer no_transform = placed_layer("Label");
  no_transform.placedLayer->transform.clear();
  no_transform.left = 5;
  no_transform.top = 6;
  no_transform.right = 25;
  no_transform.bottom = 16;
  const TemplateScan result = scan({group("", {no_transform})});
  ASSERT_EQ(result.status, "usable");
  EXPECT_EQ(result.placements[0].sourceLayerPath, "Untitled layer/Label");
  EXPECT_EQ(result.placements[0].targetQuad[2].x, 25);
  EXPECT_EQ(result.placements[0].targetQuad[2].y, 16);
}

}  // namespace
}  // namespace quillmere::engine

#include "engine/render/bevel_emboss.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/psd/reader.hpp"
#include "engine/psd/testing/fixtures.hpp"
#include "engine/render/compositor.hpp"
#include "engine/render/template_scan.hpp"

namespace quillmere::engine {
namespace {

using psd::BevelStyle;

constexpr int kBox = 40;

// A 40 × 40 box holding an opaque 20 × 20 square at (10, 10).
std::vector<std::uint8_t> square() {
  std::vector<std::uint8_t> shape(kBox * kBox, 0);
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 30; ++x) shape[static_cast<std::size_t>(y) * kBox + x] = 255;
  return shape;
}

psd::Effect bevel(BevelStyle style, double angle, bool up = true, double size = 6) {
  psd::Effect effect;
  effect.kind = psd::EffectKind::BevelEmboss;
  effect.angle = angle;
  effect.size = size;
  effect.bevel = psd::Bevel{};
  effect.bevel->style = style;
  effect.bevel->up = up;
  return effect;
}

float at(const BevelShading::Plane& plane, int x, int y) {
  return plane[static_cast<std::size_t>(y) * kBox + x];
}

// A raised square lit from one side: the highlight on the edge facing the
// light, the shadow on the one facing away, nothing on the flat top beyond
// the bevel's size. Sunk (down), the two change places; an emboss also
// lights the ground around the square, a pillow emboss the other way.
TEST(BevelEmboss, LitSidesOfASquare) {
  struct Sample {
    int x, y;
    bool highlight;  // else shadow
  };
  struct Case {
    const char* name;
    psd::Effect effect;
    bool outside;
    std::vector<Sample> lit;
  };
  const Case cases[] = {
      {"inner bevel, light from above", bevel(BevelStyle::InnerBevel, 90), false, {{20, 11, true}, {20, 28, false}}},
      {"inner bevel, light from the right", bevel(BevelStyle::InnerBevel, 0), false, {{28, 20, true}, {11, 20, false}}},
      {"sunk inner bevel", bevel(BevelStyle::InnerBevel, 90, false), false, {{20, 11, false}, {20, 28, true}}},
      {"outer bevel", bevel(BevelStyle::OuterBevel, 90), true, {{20, 8, true}, {20, 31, false}}},
      {"emboss", bevel(BevelStyle::Emboss, 90), true, {{20, 8, true}, {20, 11, true}, {20, 31, false}}},
      {"pillow emboss", bevel(BevelStyle::PillowEmboss, 90), true, {{20, 8, false}, {20, 11, true}, {20, 31, true}}},
  };
  const auto shape = square();
  for (const auto& c : cases) {
    const BevelShading shading = bevel_shading(c.effect, shape.data(), kBox, kBox, {});
    EXPECT_EQ(shading.inside, c.effect.bevel->style != BevelStyle::OuterBevel) << c.name;
    EXPECT_EQ(shading.outside, c.outside) << c.name;
    for (const auto& sample : c.lit) {
      const float highlight = at(shading.highlight, sample.x, sample.y);
      const float shadow = at(shading.shadow, sample.x, sample.y);
      EXPECT_GT(sample.highlight ? highlight : shadow, 0.2f) << c.name << " at " << sample.x << "," << sample.y;
      EXPECT_EQ(sample.highlight ? shadow : highlight, 0.0f) << c.name << " at " << sample.x << "," << sample.y;
    }
    // The flat top and the ground far from the edge are not shaded.
    for (const auto& [x, y] : {std::pair{20, 20}, std::pair{1, 1}}) {
      EXPECT_EQ(at(shading.highlight, x, y), 0.0f) << c.name;
      EXPECT_EQ(at(shading.shadow, x, y), 0.0f) << c.name;
    }
  }
}

// The record's extremes stay in range: the largest size over a one-pixel
// shape, the greatest depth, the light at the horizon or overhead, and
// an empty box.
TEST(BevelEmboss, ExtremesStayInRange) {
  struct Case {
    const char* name;
    double size, depth, altitude;
  };
  const Case cases[] = {
      {"largest size", 250, 1, 30},
      {"greatest depth", 6, 10, 30},
      {"light at the horizon", 6, 1, 0},
      {"light overhead", 6, 10, 90},
  };
  std::vector<std::uint8_t> dot(kBox * kBox, 0);
  dot[20 * kBox + 20] = 255;
  std::vector<std::uint8_t> shape = square();
  for (const auto& c : cases) {
    for (const std::vector<std::uint8_t>* plane : {&dot, &shape}) {
      psd::Effect effect = bevel(BevelStyle::Emboss, 120, true, c.size);
      effect.bevel->depth = c.depth;
      effect.bevel->altitude = c.altitude;
      effect.bevel->soften = 16;
      const BevelShading shading = bevel_shading(effect, plane->data(), kBox, kBox, {});
      ASSERT_EQ(shading.highlight.size(), dot.size()) << c.name;
      for (std::size_t p = 0; p < dot.size(); ++p) {
        ASSERT_TRUE(shading.highlight[p] >= 0 && shading.highlight[p] <= 1) << c.name << " at " << p;
        ASSERT_TRUE(shading.shadow[p] >= 0 && shading.shadow[p] <= 1) << c.name << " at " << p;
      }
    }
  }
  const BevelShading empty = bevel_shading(bevel(BevelStyle::InnerBevel, 90), nullptr, 0, 0, {});
  EXPECT_TRUE(empty.highlight.empty());
}

// The fixtures' bevels as read; the pillow emboss is still refused with its
// kind named.
TEST(BevelEmboss, FixtureRecords) {
  REQUIRE_FIXTURES(root);
  struct Case {
    const char* file;
    const char* layer;
    BevelStyle style;
    double size, angle, altitude;  // the document's global light, where the bevel uses it
    bool refused;
  };
  const Case cases[] = {
      {"psd-tools/layer_effects.psd", "Bevel", BevelStyle::InnerBevel, 41, 90, 30, false},
      {"psd-tools/layer_effects.psd", "Emboss", BevelStyle::Emboss, 41, 90, 30, false},
      {"psd-tools/layer_params.psd", "Test caption", BevelStyle::PillowEmboss, 5, -170, 40, true},
      {"psd-tools/layer_comps.psd", "\u0424\u0438\u0433\u0443\u0440\u0430 1", BevelStyle::InnerBevel, 100, 120, 30,
       false},
  };
  for (const auto& c : cases) {
    const psd::Document document =
        psd::read_document(psd::testing::read_bytes(*root / c.file), composite_read_options());
    const auto found = std::find_if(document.children.begin(), document.children.end(),
                                    [&](const psd::Layer& layer) { return layer.name == c.layer; });
    ASSERT_NE(found, document.children.end()) << c.file << " " << c.layer;
    ASSERT_TRUE(found->effects) << c.layer;
    const auto bevel = std::find_if(found->effects->instances.begin(), found->effects->instances.end(),
                                    [](const psd::Effect& effect) { return effect.bevel && effect.enabled; });
    ASSERT_NE(bevel, found->effects->instances.end()) << c.layer;
    EXPECT_EQ(bevel->bevel->style, c.style) << c.layer;
    EXPECT_EQ(bevel->bevel->technique, psd::BevelTechnique::Smooth) << c.layer;
    EXPECT_EQ(bevel->size, c.size) << c.layer;
    EXPECT_EQ(bevel->angle, c.angle) << c.layer;
    EXPECT_EQ(bevel->bevel->altitude, c.altitude) << c.layer;
    EXPECT_EQ(bevel->bevel->depth, 1) << c.layer;
    const auto refused = refused_effect_labels(*found);
    EXPECT_EQ(std::find(refused.begin(), refused.end(), "bevel/emboss") != refused.end(), c.refused) << c.layer;
  }
}

}  // namespace
}  // namespace quillmere::engine

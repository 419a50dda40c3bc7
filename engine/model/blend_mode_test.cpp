/*
 * Pins the blend mode table against a second, handwritten list of keys, modes and names, and
 * checks that near misses of a key are refused. The list goes through both lookups, key to mode
 * and mode to name, so a changed row in the table fails here.
 */
#include "engine/model/blend_mode.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quillmere::engine {
namespace {

// The file's keys and the names scan records and texts carry are both
// fixed from outside: every row pinned.
TEST(BlendModeTable, EveryKeyAndNameRoundTrips) {
  struct Case {
    const char* key;
    BlendMode mode;
    const char* name;
  };
  // Listed in a different order from the enum, so agreement cannot come from position alone.
  const Case cases[] = {
      {"pass", BlendMode::PassThrough, "pass-through"},
      {"norm", BlendMode::Normal, "normal"},
      {"diss", BlendMode::Dissolve, "dissolve"},
      {"dark", BlendMode::Darken, "darken"},
      {"mul ", BlendMode::Multiply, "multiply"},
      {"idiv", BlendMode::ColorBurn, "color-burn"},
      {"lbrn", BlendMode::LinearBurn, "linear-burn"},
      {"dkCl", BlendMode::DarkerColor, "darker-color"},
      {"lite", BlendMode::Lighten, "lighten"},
      {"scrn", BlendMode::Screen, "screen"},
      {"div ", BlendMode::ColorDodge, "color-dodge"},
      {"lddg", BlendMode::LinearDodge, "linear-dodge"},
      {"lgCl", BlendMode::LighterColor, "lighter-color"},
      {"over", BlendMode::Overlay, "overlay"},
      {"sLit", BlendMode::SoftLight, "soft-light"},
      {"hLit", BlendMode::HardLight, "hard-light"},
      {"vLit", BlendMode::VividLight, "vivid-light"},
      {"lLit", BlendMode::LinearLight, "linear-light"},
      {"pLit", BlendMode::PinLight, "pin-light"},
      {"hMix", BlendMode::HardMix, "hard-mix"},
      {"diff", BlendMode::Difference, "difference"},
      {"smud", BlendMode::Exclusion, "exclusion"},
      {"fsub", BlendMode::Subtract, "subtract"},
      {"fdiv", BlendMode::Divide, "divide"},
      {"hue ", BlendMode::Hue, "hue"},
      {"sat ", BlendMode::Saturation, "saturation"},
      {"colr", BlendMode::Color, "color"},
      {"lum ", BlendMode::Luminosity, "luminosity"},
  };
  // Equal counts here and the set of distinct modes below together prove that no mode is missing
  // or listed twice.
  ASSERT_EQ(std::size(cases), kBlendModes.size());
  std::set<BlendMode> modes;
  for (const auto& c : cases) {
    EXPECT_EQ(parse_blend_key(c.key), c.mode) << c.key;
    EXPECT_EQ(blend_mode_name(c.mode), c.name) << c.key;
    // Reads the row by the mode's number, the way blend_mode_name does, whereas parse_blend_key
    // searches by key.
    EXPECT_EQ(kBlendModes[static_cast<std::size_t>(c.mode)].key, c.key) << c.key;
    modes.insert(c.mode);
  }
  EXPECT_EQ(modes.size(), kBlendModes.size()) << "every mode has one row";
}

TEST(BlendModeTable, UnknownKeys) {
  // Keys match exactly: no trimming, no case folding, no names.
  for (const char* key : {"mul", "MUL ", "Norm", "normal", "xxxx", "", "pass "})
    EXPECT_FALSE(parse_blend_key(key)) << '"' << key << '"';
}

}  // namespace
}  // namespace quillmere::engine

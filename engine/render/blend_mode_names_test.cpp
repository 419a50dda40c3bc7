/*
 * Checks name normalisation together with the support check, first on hand-picked spellings and
 * then on the keys of the file reader, passed through the reader's own key conversion.
 */
#include "engine/render/blend_mode_names.hpp"

#include <gtest/gtest.h>

#include "engine/psd/reader.hpp"

namespace quillmere::engine {
namespace {

TEST(BlendModeNames, Normalisation) {
  struct Case {
    const char* name;
    const char* want;
    bool supported;
  };
  // "Color Dodge" matches only after lowering, while "SLIT" matches neither way: the alias is
  // "sLit", and lowering gives "slit", which is no key. "dissolve" comes back unchanged and is
  // refused.
  const Case cases[] = {
      {"", "normal", true},
      {"pass through", "normal", true},
      {"pass", "normal", true},
      {"norm", "normal", true},
      {"  multiply ", "multiply", true},
      {"mul", "multiply", true},
      {"Color Dodge", "color-dodge", true},
      {"div", "color-dodge", true},
      {"sLit", "soft-light", true},
      {"SLIT", "slit", false},
      {"linear-burn", "linear-burn", true},
      {"darker color", "darker-color", true},
      {"fsub", "subtract", true},
      {"dissolve", "dissolve", false},
      {"Dissolve", "dissolve", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalise_blend_mode(c.name), c.want) << c.name;
    EXPECT_EQ(is_supported_blend_mode(normalise_blend_mode(c.name)), c.supported) << c.name;
  }
}

TEST(BlendModeNames, EveryReaderKeyNormalises) {
  // Every key the reader accepts gives a supported mode, except dissolve.
  const char* keys[] = {"pass", "norm", "diss", "dark", "mul ", "idiv", "lbrn", "dkCl", "lite", "scrn",
                        "div ", "lddg", "lgCl", "over", "sLit", "hLit", "vLit", "lLit", "pLit", "hMix",
                        "diff", "smud", "fsub", "fdiv", "hue ", "sat ", "colr", "lum "};
  int supported = 0;
  // Each supported key adds 1, so a wrong total does not say which key failed.
  for (const char* key : keys) supported += is_supported_blend_mode(normalise_blend_mode(psd::blend_mode_from_key(key)));
  EXPECT_EQ(supported, 27);  // 28 keys, "pass" and "norm" both normal, dissolve refused
  // Pins the list's size, so adding a mode means revisiting the keys and the count above.
  EXPECT_EQ(kSupportedBlendModes.size(), 26u);
}

}  // namespace
}  // namespace quillmere::engine

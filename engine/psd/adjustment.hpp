#pragma once

// An adjustment layer's settings, decoded once by the reader: Levels and
// Brightness/Contrast with what the renderer uses, every other kind by the
// name its refusal gives.

#include <string>
#include <variant>

namespace quillmere::engine::psd {

// One Levels record, on the 0..255 scale; the midtone is the gamma.
struct LevelsRecord {
  double shadowInput = 0, highlightInput = 255;
  double shadowOutput = 0, highlightOutput = 255;
  double midtoneInput = 1;

  bool operator==(const LevelsRecord&) const = default;
};

// The composite record applies after the channel's own.
struct LevelsAdjustment {
  LevelsRecord rgb, red, green, blue;

  bool operator==(const LevelsAdjustment&) const = default;
};

// "brit" (always legacy) or "CgEd".
struct BrightnessContrastAdjustment {
  double brightness = 0, contrast = 0;
  bool useLegacy = false;
  bool labColorOnly = false;

  bool operator==(const BrightnessContrastAdjustment&) const = default;
};

// Curves, exposure, hue/saturation, …: refused by name.
struct OtherAdjustment {
  std::string type;  // "curves", "hue/saturation", …

  bool operator==(const OtherAdjustment&) const = default;
};

using Adjustment = std::variant<LevelsAdjustment, BrightnessContrastAdjustment, OtherAdjustment>;

// The adjustment's type as the refusals name it: "levels",
// "brightness/contrast" or the other kind's name.
inline std::string adjustment_type(const Adjustment& adjustment) {
  if (std::holds_alternative<LevelsAdjustment>(adjustment)) return "levels";
  if (std::holds_alternative<BrightnessContrastAdjustment>(adjustment)) return "brightness/contrast";
  return std::get<OtherAdjustment>(adjustment).type;
}

}  // namespace quillmere::engine::psd

#pragma once

// An adjustment layer's settings, decoded once by the reader: the kinds the
// renderer draws with what it uses, every other kind by the name its
// refusal gives.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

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

// "nvrt": every channel turned over.
struct InvertAdjustment {
  bool operator==(const InvertAdjustment&) const = default;
};

// "post": each channel cut to `levels` even steps (2..255).
struct PosterizeAdjustment {
  int levels = 4;

  bool operator==(const PosterizeAdjustment&) const = default;
};

// One curve of "curv": the points (input, output) on 0..255 in input
// order, or the 256 values themselves when the curve was drawn freehand.
// No points and no values: the curve changes nothing.
struct CurvesChannel {
  std::vector<std::pair<int, int>> points;
  std::optional<std::array<std::uint8_t, 256>> values;

  bool operator==(const CurvesChannel&) const = default;
};

// The composite curve applies after the channel's own.
struct CurvesAdjustment {
  CurvesChannel composite, red, green, blue;

  bool operator==(const CurvesAdjustment&) const = default;
};

// Exposure, hue/saturation, …: refused by name.
struct OtherAdjustment {
  std::string type;  // "curves", "hue/saturation", …

  bool operator==(const OtherAdjustment&) const = default;
};

using Adjustment = std::variant<LevelsAdjustment, BrightnessContrastAdjustment, InvertAdjustment, PosterizeAdjustment,
                                CurvesAdjustment, OtherAdjustment>;

// The adjustment's type as the refusals name it: "levels",
// "brightness/contrast", "invert", "posterize", "curves" or the other
// kind's name.
inline std::string adjustment_type(const Adjustment& adjustment) {
  if (std::holds_alternative<LevelsAdjustment>(adjustment)) return "levels";
  if (std::holds_alternative<BrightnessContrastAdjustment>(adjustment)) return "brightness/contrast";
  if (std::holds_alternative<InvertAdjustment>(adjustment)) return "invert";
  if (std::holds_alternative<PosterizeAdjustment>(adjustment)) return "posterize";
  if (std::holds_alternative<CurvesAdjustment>(adjustment)) return "curves";
  return std::get<OtherAdjustment>(adjustment).type;
}

}  // namespace quillmere::engine::psd

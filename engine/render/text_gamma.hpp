#pragma once

#include <cstdint>

namespace quillmere::engine {

// Type layers can be laid onto what lies below with their coverage applied
// in a space of their own: linear light (through the sRGB curve) raised to
// 1 / 1.45, the gamma the editor blends text colours with when its colour
// settings say so. Anti-aliased glyph edges then keep the weight they have
// on screen: black text at two-thirds coverage over white gives 125, not 85.
//
// Source-over of `count` normal-mode source pixels onto `count` target
// pixels in that space, each with a = source alpha / 255 × strength;
// transparent source pixels are passed over, an opaque one at full strength
// replaces the target, and over a transparent target the source is itself.
void text_source_over_row(std::uint8_t* target, const std::uint8_t* source, int count, double strength) noexcept;

// Whether the editor used that gamma is its own setting, not the file's;
// the merged image it saved shows it. Each anti-aliased source pixel over an
// opaque backdrop pixel counts for the blend whose result lies within 2
// levels of the merged pixel when the other's does not.
struct TextGammaEvidence {
  std::int64_t withGamma = 0, without = 0;
};

// Weighs `count` pixels: `backdrop` is what the layer is drawn onto, `merged`
// the merged image at the same place (8-bit RGBA), a as for
// text_source_over_row.
TextGammaEvidence weigh_text_gamma_row(const std::uint8_t* backdrop, const std::uint8_t* source,
                                       const std::uint8_t* merged, int count, double strength) noexcept;

}  // namespace quillmere::engine

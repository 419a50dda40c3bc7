#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillmere::engine {

// The blend modes the compositor supports, in the order of
// kSupportedBlendModes.
enum class BlendMode : std::uint8_t {
  Normal, Multiply, Screen, Overlay, Darken, Lighten, ColorDodge, ColorBurn, HardLight, SoftLight,
  Difference, Exclusion, Hue, Saturation, Color, Luminosity, LinearBurn, LinearDodge, VividLight,
  LinearLight, PinLight, HardMix, Subtract, Divide, DarkerColor, LighterColor,
};

// The mode for a normalised name; nothing for an unsupported one.
std::optional<BlendMode> blend_mode_from_name(std::string_view normalised);

// The mode for a normalised name, or EngineError "Unsupported blend mode
// "<mode>"". Callers check once per layer, before touching pixels.
BlendMode require_blend_mode(std::string_view normalised);

// Blend(mode, backdrop a, source b): RGB components in 0..1 (W3C
// Compositing and Blending Level 1 formulas on straight alpha, with the
// editor's soft light and the modes that recommendation lacks).
void blend_rgb(BlendMode mode, const double a[3], const double b[3], double out[3]) noexcept;

// Puts a source pixel onto a target RGBA pixel in place (source-over).
// `a` is the source alpha / 255 times the layer's strength. With
// `quantised`, a non-normal blend result is rounded to a multiple of 1/255
// before it is mixed. Rounding is half up; stored values are clamped.
void source_over(std::uint8_t* target, const std::uint8_t* source_rgb, double a, BlendMode mode,
                 bool quantised) noexcept;

// Source-over of `count` source pixels onto `count` target pixels, each
// with a = source alpha / 255 × strength; transparent source pixels are
// passed over. The same arithmetic as source_over, with the mode fixed per
// row rather than chosen per pixel.
void source_over_row(std::uint8_t* target, const std::uint8_t* source, int count, double strength, BlendMode mode,
                     bool quantised) noexcept;

// The same for a layer clipped to the one below: the target's colour moves
// toward the blend by `a`; its alpha never changes, and a transparent
// target stays as it is.
void source_atop(std::uint8_t* target, const std::uint8_t* source_rgb, double a, BlendMode mode,
                 bool quantised) noexcept;

}  // namespace quillmere::engine

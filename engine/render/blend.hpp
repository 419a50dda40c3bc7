#pragma once

#include <cstdint>

#include "engine/model/blend_mode.hpp"

namespace quillmere::engine {

// The mode a layer's pixels are drawn with: pass-through (which only says
// how a group's children reach what lies below) draws as normal.
constexpr BlendMode drawing_blend_mode(BlendMode mode) {
  return mode == BlendMode::PassThrough ? BlendMode::Normal : mode;
}

// Whether the compositor can draw a layer of this mode (all but dissolve).
constexpr bool is_supported_blend_mode(BlendMode mode) {
  return static_cast<std::size_t>(drawing_blend_mode(mode)) < kComputedBlendModeCount;
}

// The mode a layer's pixels are drawn with, or EngineError "Unsupported
// blend mode "<name>"". Callers check once per layer, before touching
// pixels; the functions below take only the modes this returns.
BlendMode require_blend_mode(BlendMode mode);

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

// Source-atop of `count` source pixels, each with a = source alpha / 255 ×
// strength; the same arithmetic as source_atop, the mode fixed per row.
void source_atop_row(std::uint8_t* target, const std::uint8_t* source, int count, double strength, BlendMode mode,
                     bool quantised) noexcept;

}  // namespace quillmere::engine

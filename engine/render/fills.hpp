#pragma once

#include <array>
#include <cstdint>

#include "engine/parallel/executor.hpp"
#include "engine/psd/fill.hpp"
#include "engine/psd/pattern.hpp"
#include "engine/raster8.hpp"

namespace quillmere::engine {

// The part of the document a fill is generated over (document pixels);
// an empty one is the whole document.
struct FillArea {
  int left = 0, top = 0, width = 0, height = 0;
};

// A document-size raster (or one over `area`) of one opaque colour (each
// component floored and clamped to 0..255).
Raster8 solid_fill(const psd::RgbColor& colour, int width, int height, const FillArea& area = {});

// The box a gradient is laid out over, in document pixels.
struct GradientFrame {
  double left = 0, top = 0, width = 0, height = 0;
};

// A document-size gradient (or one over `area`) laid out over `frame` (the
// whole document when it is empty), from its centre: linear and reflected along the direction
// (reflected mirrored about the centre, |u| / r), radial by distance,
// diamond by |u| + |v| (along and across the direction) over r, angle by
// the angle clockwise from the direction, once round. r reaches where the
// direction leaves the frame (times the scale); that end, and a linear
// gradient's start, lie on whole pixels, which give the direction and r
// drawn. Pixels are sampled at their corners; the stops are blended by the
// smoothness; rows run in bands on `executor`. Throws EngineError
// "gradient has no color stops". A radial fade (one colour, opacity 1 → 0,
// not reversed) takes its alpha from the editor's fade thresholds.
Raster8 gradient_fill(const psd::GradientFill& fill, int width, int height, const GradientFrame& frame = {},
                      const FillArea& area = {}, const Executor& executor = {});

// A document-size raster (or one over `area`) of `pattern` repeated as the
// fill says (pattern_tiling.hpp): from the phase, counted from the corner of
// `frame` when the fill is linked with its layer (from the document's corner
// otherwise, or when the frame is empty), scaled and turned about that start.
// The pattern's own transparency is kept. Throws EngineError "pattern has no
// pixels" for a pattern read without its pixels. Rows run in bands on
// `executor`.
Raster8 pattern_fill(const psd::PatternFill& fill, const psd::Pattern& pattern, int width, int height,
                     const GradientFrame& frame = {}, const FillArea& area = {}, const Executor& executor = {});

// The colour of a gradient's colour stops at c (clamped to 0..1): the same
// stops, midpoints and rounding as gradient_fill; `reverse` is not applied.
// Throws EngineError "gradient has no color stops".
std::array<std::uint8_t, 3> gradient_colour_at(const psd::GradientFill& fill, double c);

// The i-th radial fade threshold, i = 1..255, falling from 0.99364708 to
// 0.00052361: a monotone cubic through the editor's telling rows.
double radial_fade_threshold(int i);

}  // namespace quillmere::engine

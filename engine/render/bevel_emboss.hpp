#pragma once

// Bevel and emboss: the shape seen as a relief lit from the effect's light.
//
// The relief is the shape's alpha spread over the bevel's size by two box
// passes (the smooth technique), softened by a blur, its slope scaled by
// the depth. Each pixel's surface normal is lit from the light's angle and
// altitude: where the surface faces the light more than the flat ground
// does, the highlight shows, in proportion; where it faces it less, the
// shadow. An inner bevel shows within the shape, an outer bevel around it,
// an emboss and a pillow emboss on both sides (the pillow's outer side
// sunk, so the edge lies in a groove). The work per pixel does not grow
// with the size.

#include <cstdint>
#include <vector>

#include "engine/parallel/executor.hpp"
#include "engine/pixel_memory.hpp"
#include "engine/psd/layer_effects.hpp"

namespace quillmere::engine {

// The highlight's and the shadow's strength (0..1, before their opacities)
// at every pixel of a `width` × `height` box around the shape.
struct BevelShading {
  using Plane = std::vector<float, PixelAllocator<float>>;
  Plane highlight, shadow;
  bool inside = true;    // drawn within the shape
  bool outside = false;  // drawn around it
};

// Whether a bevel is drawn: a style that matches the editor's (see
// bevel_emboss.cpp), a linear gloss, no contour or texture of its own.
bool drawable_bevel(const psd::Effect& effect);

// How far beyond the shape the bevel reaches, or must see, in pixels.
int bevel_reach(const psd::Effect& effect);

// The shading of `effect` (a bevel) over `shape`: the body's alpha over the
// box, row by row. Allocates its planes once.
BevelShading bevel_shading(const psd::Effect& effect, const std::uint8_t* shape, int width, int height,
                           const Executor& executor);

}  // namespace quillmere::engine

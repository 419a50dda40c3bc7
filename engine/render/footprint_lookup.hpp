#pragma once

// Reading a design under an output pixel that covers many design pixels.
// One bilinear sample there picks whatever lies under the pixel's centre,
// so fine detail folds into bands (moiré); the footprint's average is what
// the pixel should show.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/raster8.hpp"
#include "engine/render/pixel_footprint.hpp"

namespace quillmere::engine {

// True when a footprint in design pixels reaches further than √2 design
// pixels in some direction. Up to there the bilinear read, a tent two
// design pixels wide, already covers the footprint: enlarging, 1:1 and
// slight shrinking keep its bytes and its speed (several times a filtered
// read's: bench/shrink_bench.cpp).
bool footprint_shrinks(const PixelFootprint& footprint) noexcept;

// The design averaged over an output pixel's footprint (in design pixels)
// around (x, y), in the coordinates lookup_bilinear takes: up to 8 taps
// spread along the footprint's longer side, each trilinear between the two
// levels whose pixel sizes bracket the tap spacing (or the shorter side,
// whichever is longer; level 1 comes in from √2 design pixels), all
// weighted by alpha; a footprint that spans the whole design reads its
// mean (the 1 × 1 level). `levels` are the design's levels 1, 2, …
// (design_levels.hpp); without them the taps read the design.
std::array<std::uint8_t, 4> lookup_footprint(const Raster8& design, const std::vector<Raster8>& levels, double x,
                                             double y, const PixelFootprint& footprint) noexcept;

}  // namespace quillmere::engine

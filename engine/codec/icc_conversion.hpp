#pragma once

#include <cstdint>
#include <span>

#include "engine/parallel/executor.hpp"
#include "engine/raster8.hpp"

namespace quillmere::engine {

// Converts an RGB raster tagged with `profile` to sRGB in place (lcms2,
// perceptual intent, alpha kept). Nothing changes when the profile is an
// sRGB profile, is not an RGB profile, or cannot be read (decoders show
// such images untagged).
void convert_to_srgb(Raster8& raster, std::span<const std::uint8_t> profile, const Executor& executor = {});

// True when pixels in sRGB need converting to show right in a document
// tagged with `profile`: an RGB profile that lcms2 reads and that is not sRGB.
bool needs_conversion_from_srgb(std::span<const std::uint8_t> profile);

// Converts an sRGB raster into the document profile in place (relative
// colorimetric, as content placed into a document is; alpha kept), when
// needs_conversion_from_srgb says so. One transform per profile is made and
// kept for every later render.
void convert_from_srgb(Raster8& raster, std::span<const std::uint8_t> profile, const Executor& executor = {});

}  // namespace quillmere::engine

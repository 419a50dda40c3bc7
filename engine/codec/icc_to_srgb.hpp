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

}  // namespace quillmere::engine

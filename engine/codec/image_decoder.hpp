#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/parallel/executor.hpp"
#include "engine/raster8.hpp"

namespace quillmere::engine {

// The MIME type a design's file name asks for: "jpg"/"jpeg" →
// "image/jpeg", "webp" → "image/webp", "svg" → "image/svg+xml", anything
// else "image/png" (letter case ignored).
std::string design_mime_type(std::string_view file_name);

// The type the bytes themselves say (PNG, JPEG and WEBP signatures), else
// the declared one: a JPEG named ".png" is still a JPEG. SVG is text and
// keeps its declared type.
std::string_view image_mime_type(std::span<const std::uint8_t> bytes, std::string_view declared);

// Decodes a design (PNG, JPEG, WEBP or SVG, by image_mime_type) into straight-alpha
// RGBA. A PNG or JPEG that carries an ICC profile other than sRGB is
// converted to sRGB (as platform decoders do). An SVG is drawn at its own
// size, or 1024 pixels on the longer side when it gives only a view box,
// or 1024 × 1024 when it gives neither. Failures throw EngineError with the
// decoder's message; images above 2 GiB of pixels are refused before any
// allocation.
Raster8 decode_image(std::span<const std::uint8_t> bytes, std::string_view mime_type, const Executor& executor = {});

// The same without any colour conversion (the export pass re-encodes the
// pixels as they are stored and carries the profile over).
Raster8 decode_image_as_stored(std::span<const std::uint8_t> bytes, std::string_view mime_type);

}  // namespace quillmere::engine

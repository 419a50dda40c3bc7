#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quillmere::engine {

// Chunk and segment editing of encoded files. Malformed input (not a PNG
// or JPEG, a chunk list that runs past the end, no IHDR) comes back
// unchanged rather than failing. `extension` is "png", "jpg", "jpeg" or
// "webp"; WEBP files are never changed.

// PNG: a pHYs chunk of round(dpi / 0.0254) pixels per metre right after
// IHDR (earlier pHYs chunks dropped). JPEG: the JFIF APP0 density set in
// place to round(dpi) clamped to 1..65535 dots per inch, or a new APP0
// after SOI. Unchanged when dpi is not a finite number above 0.
std::vector<std::uint8_t> write_dpi(std::span<const std::uint8_t> bytes, std::string_view extension, double dpi);

// PNG: an iCCP chunk ("ICC profile", zlib-compressed) right after IHDR,
// earlier iCCP and sRGB chunks dropped. JPEG: APP2 "ICC_PROFILE" segments
// of at most 65519 profile bytes, after the APP0 segment when there is
// one, else after SOI. Unchanged for an empty profile.
std::vector<std::uint8_t> embed_icc(std::span<const std::uint8_t> bytes, std::string_view extension,
                                    std::span<const std::uint8_t> profile);

// The profile of a PNG's first iCCP chunk before the first IDAT.
std::optional<std::vector<std::uint8_t>> read_png_icc(std::span<const std::uint8_t> bytes);

// The profile of a JPEG's APP2 "ICC_PROFILE" segments: the first n in file
// order (n from the first one, at least 1), sorted by sequence number.
std::optional<std::vector<std::uint8_t>> read_jpeg_icc(std::span<const std::uint8_t> bytes);

// The ICC profile of a WEBP file's ICCP chunk, or nothing.
std::optional<std::vector<std::uint8_t>> read_webp_icc(std::span<const std::uint8_t> bytes);

// The JPEG without its APP2 "ICC_PROFILE" segments.
std::vector<std::uint8_t> remove_jpeg_icc(std::span<const std::uint8_t> bytes);

}  // namespace quillmere::engine

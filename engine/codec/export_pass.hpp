#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::engine {

// The compression pass of an export: the encoded file re-encoded at the
// level's quality (JPEG and WEBP at 0.80 / 0.60 / 0.40 / 0.25 for "low",
// "medium", "high", "very-high"; PNG quantised to a palette by
// libimagequant at quality 80 / 60 / 40 / 25), with its DPI written again
// and its ICC profile carried over.
struct ExportPassResult {
  std::vector<std::uint8_t> bytes;
  std::optional<double> appliedQuality;  // none for "none"
  std::optional<std::string> encoder;    // "canvas" (JPEG, WEBP) or "caesium" (PNG)
  std::size_t sourceByteLength = 0, byteLength = 0;
};

// Level "none" or an unknown level gives the bytes back unchanged. The
// quantiser runs at speed 4 with full Floyd–Steinberg dithering; when it
// cannot be used the pass fails with "PNG compression is unavailable: the
// caesium module failed to load. Choose compression Off, or export JPG or
// WebP." Decoding failures pass through as EngineError.
ExportPassResult export_pass(std::span<const std::uint8_t> bytes, std::string_view extension, std::optional<double> dpi,
                             std::string_view level);

// The quality fraction of a level, or nothing for "none" and unknown ones.
std::optional<double> compression_quality(std::string_view level);

}  // namespace quillmere::engine

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillmere::engine::psd {

struct HeaderProbe {
  std::uint32_t width = 0, height = 0;
};

// Looks at the header only: a buffer of at least 26 bytes starting "8BPS"
// with a width (byte 18) and height (byte 14) above 0.
std::optional<HeaderProbe> probe_header(std::span<const std::uint8_t> bytes);

// The data of image resource `id`, found by walking the resource blocks
// without decoding the document; nothing when the buffer is too short, a
// block is not "8BIM", or a block runs past its section or the buffer.
std::optional<std::span<const std::uint8_t>> find_image_resource(std::span<const std::uint8_t> bytes, std::uint16_t id);

// False when the version-info resource (1057) says the merged image holds
// no real composite (an editor saved the file without maximised
// compatibility and left a placeholder); true otherwise.
bool has_real_merged_image(std::span<const std::uint8_t> bytes);

// Resource 1005: the horizontal resolution in pixels per inch (16.16 fixed
// point; the unit beside it only says how the editor shows it); nothing
// when missing, short, or not above 0.
std::optional<double> find_resolution(std::span<const std::uint8_t> bytes);

// Resource 1039; nothing when missing or empty.
std::optional<std::vector<std::uint8_t>> find_icc_profile(std::span<const std::uint8_t> bytes);

// Resource 1060 as UTF-8 text.
std::optional<std::string> find_xmp(std::span<const std::uint8_t> bytes);

}  // namespace quillmere::engine::psd

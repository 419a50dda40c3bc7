/*
 * Looks up single facts in a PSD's bytes (size, resolution, ICC profile, XMP) without reading the
 * whole document. The find functions and has_real_merged_image go through find_image_resource,
 * which walks the resources section and returns a view into the caller's bytes. Absent or damaged
 * data gives an empty result instead of an exception.
 */
#include "engine/psd/resource_finder.hpp"

#include <cstring>

namespace quillmere::engine::psd {
namespace {

// The caller must have checked that four bytes exist at `at`.
std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

bool starts_8bps(std::span<const std::uint8_t> bytes) {
  return std::memcmp(bytes.data(), "8BPS", 4) == 0;
}

}  // namespace

std::optional<HeaderProbe> probe_header(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 26 || !starts_8bps(bytes)) return std::nullopt;
  // Height precedes width in the file, so the offsets run backwards here.
  HeaderProbe probe{be32(bytes, 18), be32(bytes, 14)};
  if (probe.width == 0 || probe.height == 0) return std::nullopt;
  return probe;
}

std::optional<std::span<const std::uint8_t>> find_image_resource(std::span<const std::uint8_t> bytes,
                                                                 std::uint16_t id) {
  // 26 bytes of header plus two 4-byte lengths, colour data and resources.
  if (bytes.size() < 34 || !starts_8bps(bytes)) return std::nullopt;
  const std::uint64_t colour_length = be32(bytes, 26);
  // Offsets are 64-bit so that a length near 4 GB cannot wrap round the bounds checks.
  std::uint64_t at = 30 + colour_length;
  if (at + 4 > bytes.size()) return std::nullopt;
  const std::uint64_t section_length = be32(bytes, static_cast<std::size_t>(at));
  at += 4;
  const std::uint64_t section_end = std::min<std::uint64_t>(at + section_length, bytes.size());
  // 12 bytes is the smallest resource: signature 4, id 2, empty name 2, size 4.
  while (at + 12 <= section_end) {
    if (std::memcmp(bytes.data() + at, "8BIM", 4) != 0) return std::nullopt;
    const std::uint16_t block_id = static_cast<std::uint16_t>(bytes[at + 4] << 8 | bytes[at + 5]);
    const std::uint64_t name_length = bytes[at + 6];
    std::uint64_t cursor = at + 6 + name_length + 1;
    // A 3-letter name fills 4 bytes and needs no padding; an empty one takes 2.
    if ((name_length + 1) % 2 != 0) ++cursor;  // length byte and text padded to an even count
    if (cursor + 4 > section_end) return std::nullopt;
    const std::uint64_t size = be32(bytes, static_cast<std::size_t>(cursor));
    cursor += 4;
    if (cursor + size > section_end) return std::nullopt;
    if (block_id == id) return bytes.subspan(static_cast<std::size_t>(cursor), static_cast<std::size_t>(size));
    at = cursor + size + (size % 2);
  }
  return std::nullopt;
}

// Assumes a real image unless the flag is present and zero.
bool has_real_merged_image(std::span<const std::uint8_t> bytes) {
  // version (4 bytes), then the "has real merged data" flag
  const auto data = find_image_resource(bytes, 1057);
  return !data || data->size() < 5 || (*data)[4] != 0;
}

std::optional<double> find_resolution(std::span<const std::uint8_t> bytes) {
  const auto data = find_image_resource(bytes, 1005);
  if (!data || data->size() < 4) return std::nullopt;
  // 16.16 fixed point: 0x00F08000 is 240.5.
  const double pixels_per_inch = be32(*data, 0) / 65536.0;
  if (!(pixels_per_inch > 0)) return std::nullopt;
  return pixels_per_inch;
}

std::optional<std::vector<std::uint8_t>> find_icc_profile(std::span<const std::uint8_t> bytes) {
  const auto data = find_image_resource(bytes, 1039);
  if (!data || data->empty()) return std::nullopt;
  return std::vector<std::uint8_t>(data->begin(), data->end());
}

std::optional<std::string> find_xmp(std::span<const std::uint8_t> bytes) {
  const auto data = find_image_resource(bytes, 1060);
  if (!data) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(data->data()), data->size());
}

}  // namespace quillmere::engine::psd

#pragma once

// PackBits (RLE) channel data for test files, from the engine's encoder.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/psd/rle_encoding.hpp"
#include "engine/psd/testing/psd_builder.hpp"

namespace quillmere::engine::psd::testing {

using psd::pack_bits;

// Contiguous planes of width × height bytes.
inline std::vector<std::uint8_t> rle_planes(const std::vector<std::span<const std::uint8_t>>& planes,
                                            std::uint32_t width, std::uint32_t height) {
  std::vector<SamplePlane> views;
  for (const auto& plane : planes) views.push_back({plane.data(), 1, width});
  return psd::rle_planes(views, width, height);
}

inline Channel rle_channel(std::int16_t id, std::span<const std::uint8_t> plane, std::uint32_t width,
                           std::uint32_t height) {
  return {id, rle_planes({plane}, width, height)};
}

}  // namespace quillmere::engine::psd::testing

#pragma once

// PackBits (RLE) channel data for test files, as the reader's decoder
// expects it: compression code 1, a 16-bit byte count for every row, then
// the packed rows.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/psd/testing/psd_builder.hpp"

namespace quillmere::engine::psd::testing {

// One row: runs of three or more equal bytes as (1 - length, byte), the
// rest as literals (length - 1, bytes); both at most 128 long.
inline std::vector<std::uint8_t> pack_bits(std::span<const std::uint8_t> row) {
  std::vector<std::uint8_t> out;
  const std::size_t n = row.size();
  const auto run_starts_at = [&](std::size_t i) { return i + 2 < n && row[i] == row[i + 1] && row[i] == row[i + 2]; };
  std::size_t i = 0;
  while (i < n) {
    if (run_starts_at(i)) {
      std::size_t run = 3;
      while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
      out.push_back(static_cast<std::uint8_t>(257 - run));
      out.push_back(row[i]);
      i += run;
    } else {
      std::size_t end = i + 1;
      while (end < n && end - i < 128 && !run_starts_at(end)) ++end;
      out.push_back(static_cast<std::uint8_t>(end - i - 1));
      out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(i),
                 row.begin() + static_cast<std::ptrdiff_t>(end));
      i = end;
    }
  }
  return out;
}

// Planes of width × height bytes, one after the other: every row count
// first, then every packed row (a layer channel holds one plane, the merged
// image all of its planes).
inline std::vector<std::uint8_t> rle_planes(const std::vector<std::span<const std::uint8_t>>& planes,
                                            std::uint32_t width, std::uint32_t height) {
  std::vector<std::vector<std::uint8_t>> rows;
  for (const auto& plane : planes)
    for (std::uint32_t y = 0; y < height; ++y) rows.push_back(pack_bits(plane.subspan(std::size_t{y} * width, width)));
  Bytes out;
  out.u16(1);
  for (const auto& row : rows) out.u16(static_cast<std::uint32_t>(row.size()));
  for (const auto& row : rows) out.bytes(row);
  return out.data;
}

inline Channel rle_channel(std::int16_t id, std::span<const std::uint8_t> plane, std::uint32_t width,
                           std::uint32_t height) {
  return {id, rle_planes({plane}, width, height)};
}

}  // namespace quillmere::engine::psd::testing

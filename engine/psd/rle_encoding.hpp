#pragma once

// PackBits (RLE) channel data as the reader's decoder takes it back:
// compression code 1, a 16-bit byte count for every row, then the packed
// rows. Runs of three or more equal bytes become (1 − length, byte), the
// rest literals (length − 1, bytes); both at most 128 long, so a packed row
// is never longer than its samples plus one byte in 128.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/parallel/executor.hpp"

namespace quillmere::engine::psd {

// Appends the packed form of `count` samples, `stride` bytes apart.
void pack_bits_row(const std::uint8_t* first, std::size_t stride, std::size_t count, std::vector<std::uint8_t>& out);

// One row of contiguous samples, packed.
std::vector<std::uint8_t> pack_bits(std::span<const std::uint8_t> row);

// A plane of width × height samples: the first sample, the distance
// between neighbours in a row, and between rows (a channel of interleaved
// RGBA is {data + c, 4, width × 4}). Samples may cover only part of the
// plane, columns [left, left + columns) of rows [top, top + rows), with
// `first` the sample at (left, top); the rest of the plane is zero (a
// layer larger than its pixels).
struct SamplePlane {
  const std::uint8_t* first = nullptr;
  std::size_t pixelStride = 1;
  std::size_t rowStride = 0;
  std::size_t left = 0, top = 0;
  std::size_t columns = static_cast<std::size_t>(-1), rows = static_cast<std::size_t>(-1);
};

// Planes one after the other: every row count first, then every packed
// row (a layer channel holds one plane, the merged image all of them).
// Rows are packed in bands on the executor's threads.
std::vector<std::uint8_t> rle_planes(std::span<const SamplePlane> planes, std::uint32_t width, std::uint32_t height,
                                     const Executor& executor = {});

}  // namespace quillmere::engine::psd

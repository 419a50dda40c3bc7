#include "engine/psd/rle_encoding.hpp"

#include <algorithm>
#include <cstring>

#include "engine/engine_error.hpp"
#include "engine/psd/byte_writer.hpp"

namespace quillmere::engine::psd {

namespace {

// The longest a packed row of `count` samples can be.
std::size_t packed_bound(std::size_t count) {
  return count + count / 128 + 1;
}

// Packs `count` contiguous samples into `out` (room for packed_bound);
// returns the bytes written.
std::size_t pack_contiguous(const std::uint8_t* in, std::size_t count, std::uint8_t* out) noexcept {
  const auto run_starts_at = [&](std::size_t i) { return i + 2 < count && in[i] == in[i + 1] && in[i] == in[i + 2]; };
  std::uint8_t* o = out;
  std::size_t i = 0;
  while (i < count) {
    if (run_starts_at(i)) {
      std::size_t run = 3;
      while (i + run < count && run < 128 && in[i + run] == in[i]) ++run;
      *o++ = static_cast<std::uint8_t>(257 - run);
      *o++ = in[i];
      i += run;
    } else {
      std::size_t end = i + 1;
      while (end < count && end - i < 128 && !run_starts_at(end)) ++end;
      *o++ = static_cast<std::uint8_t>(end - i - 1);
      std::memcpy(o, in + i, end - i);
      o += end - i;
      i = end;
    }
  }
  return static_cast<std::size_t>(o - out);
}

// Row `y` of the plane into `out` (width samples), zero where the plane
// holds no samples.
void gather_row(const SamplePlane& plane, std::size_t y, std::size_t width, std::uint8_t* out) noexcept {
  if (y < plane.top || y - plane.top >= plane.rows || plane.left >= width) {
    std::memset(out, 0, width);
    return;
  }
  const std::size_t columns = std::min(plane.columns, width - plane.left);
  std::memset(out, 0, plane.left);
  const std::uint8_t* in = plane.first + (y - plane.top) * plane.rowStride;
  if (plane.pixelStride == 1) {
    std::memcpy(out + plane.left, in, columns);
  } else {
    for (std::size_t x = 0; x < columns; ++x) out[plane.left + x] = in[x * plane.pixelStride];
  }
  std::memset(out + plane.left + columns, 0, width - plane.left - columns);
}

}  // namespace

void pack_bits_row(const std::uint8_t* first, std::size_t stride, std::size_t count, std::vector<std::uint8_t>& out) {
  std::vector<std::uint8_t> row(count);
  for (std::size_t i = 0; i < count; ++i) row[i] = first[i * stride];
  const std::size_t before = out.size();
  out.resize(before + packed_bound(count));
  out.resize(before + pack_contiguous(row.data(), count, out.data() + before));
}

std::vector<std::uint8_t> pack_bits(std::span<const std::uint8_t> row) {
  std::vector<std::uint8_t> out;
  pack_bits_row(row.data(), 1, row.size(), out);
  return out;
}

std::vector<std::uint8_t> rle_planes(std::span<const SamplePlane> planes, std::uint32_t width, std::uint32_t height,
                                     const Executor& executor) {
  // Row byte counts are 16 bits: a PSD row is at most 30000 samples.
  if (packed_bound(width) > 0xFFFF)
    throw EngineError("Document size is too large (max is 30000x30000, use PSB format instead)");
  const std::size_t rows = planes.size() * height;
  // Each band packs its rows into its own buffer; the row counts go to
  // their slots, so the bands never share a cache line of output.
  constexpr int kGrain = 64;
  const int bands = static_cast<int>((rows + kGrain - 1) / kGrain);
  std::vector<std::vector<std::uint8_t>> packed(static_cast<std::size_t>(bands));
  std::vector<std::uint16_t> lengths(rows);
  executor.for_each_row_band(bands, 1, [&](int first_band, int end_band) {
    // One row gathered from its plane, and its packed form; what a band
    // keeps is only what its rows packed to.
    std::vector<std::uint8_t> samples(width), row_packed(packed_bound(width));
    for (int band = first_band; band < end_band; ++band) {
      std::vector<std::uint8_t>& out = packed[static_cast<std::size_t>(band)];
      const std::size_t first_row = static_cast<std::size_t>(band) * kGrain;
      const std::size_t end_row = std::min(rows, first_row + kGrain);
      for (std::size_t row = first_row; row < end_row; ++row) {
        const SamplePlane& plane = planes[row / height];
        gather_row(plane, row % height, width, samples.data());
        const std::size_t length = pack_contiguous(samples.data(), width, row_packed.data());
        lengths[row] = static_cast<std::uint16_t>(length);
        out.insert(out.end(), row_packed.begin(), row_packed.begin() + static_cast<std::ptrdiff_t>(length));
      }
    }
  });
  std::size_t total = 2 + rows * 2;
  for (const auto& band : packed) total += band.size();
  ByteWriter out;
  out.data.reserve(total);
  out.u16(1);
  for (const std::uint16_t length : lengths) out.u16(length);
  for (const auto& band : packed) out.bytes(band);
  return std::move(out.data);
}

}  // namespace quillmere::engine::psd

#include "engine/psd/rle_encoding.hpp"

#include <algorithm>
#include <cstring>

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
  const std::size_t rows = planes.size() * height;
  // Each band packs its rows into its own buffer; the row counts go to
  // their slots, so the bands never share a cache line of output.
  constexpr int kGrain = 64;
  const int bands = static_cast<int>((rows + kGrain - 1) / kGrain);
  std::vector<std::vector<std::uint8_t>> packed(static_cast<std::size_t>(bands));
  std::vector<std::uint16_t> lengths(rows);
  executor.for_each_row_band(bands, 1, [&](int first_band, int end_band) {
    for (int band = first_band; band < end_band; ++band) {
      std::vector<std::uint8_t>& out = packed[static_cast<std::size_t>(band)];
      const std::size_t first_row = static_cast<std::size_t>(band) * kGrain;
      const std::size_t end_row = std::min(rows, first_row + kGrain);
      out.resize((end_row - first_row) * packed_bound(width));
      std::vector<std::uint8_t> samples(width);  // one row, gathered from its plane
      std::size_t used = 0;
      for (std::size_t row = first_row; row < end_row; ++row) {
        const SamplePlane& plane = planes[row / height];
        const std::uint8_t* in = plane.first + (row % height) * plane.rowStride;
        for (std::size_t x = 0; x < width; ++x) samples[x] = in[x * plane.pixelStride];
        const std::size_t length = pack_contiguous(samples.data(), width, out.data() + used);
        lengths[row] = static_cast<std::uint16_t>(length);
        used += length;
      }
      out.resize(used);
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

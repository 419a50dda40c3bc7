// Channel data: raw, PackBits RLE, ZIP and ZIP with prediction.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/psd/reader_internal.hpp"

namespace quillmere::engine::psd::detail {
namespace {}  // namespace

// Returns how many bytes it wrote and stops when either side runs out, so the caller must clear
// the rest. The input 02 41 42 43 FE 00 gives 41 42 43 from the literal header 02, then three
// zeros from the run header FE (257 - 254 = 3).
std::size_t unpack_bits(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  std::size_t i = 0, o = 0;
  while (i < in.size() && o < out.size()) {
    const std::uint8_t header = in[i++];
    if (header < 128) {
      // Clamped to both buffers: header 5 announces 6 literals, but with 4 input bytes left only 4
      // are copied. The input index still moves by the full 6, which ends the loop.
      const std::size_t count =
          std::min<std::size_t>({static_cast<std::size_t>(header) + 1, in.size() - i, out.size() - o});
      if (count > 0) std::memcpy(out.data() + o, in.data() + i, count);
      i += static_cast<std::size_t>(header) + 1;
      o += count;
    } else if (header > 128) {
      // A run header in the last byte has no value to repeat. Header 128 matches neither branch
      // and is consumed alone, writing nothing.
      if (i >= in.size()) break;
      const std::size_t count = std::min<std::size_t>(257 - header, out.size() - o);
      std::memset(out.data() + o, in[i++], count);
      o += count;
    }
  }
  return o;
}

namespace {

void decode_rle(ByteReader& reader, std::uint32_t height, std::size_t row_bytes, bool psb,
                std::span<std::uint8_t> plane) {
  // The table of packed row lengths stands before the first row, so it is read whole: for 3 rows
  // it takes 6 bytes, or 12 in a PSB with its 32-bit counts.
  std::vector<std::uint32_t> counts(height);
  for (auto& count : counts) count = psb ? reader.u32() : reader.u16();
  for (std::uint32_t row = 0; row < height; ++row) {
    // The reader moves by the declared count however much of the row decodes, so a damaged row
    // cannot shift the rows after it.
    const auto packed = reader.take(counts[row]);
    const auto out = plane.subspan(static_cast<std::size_t>(row) * row_bytes, row_bytes);
    const std::size_t written = unpack_bits(packed, out);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(written), out.end(), 0);
  }
}

// Inflates a zlib stream into `out`; data beyond it is ignored, what the
// stream does not reach is zero.
void inflate_into(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  // One decompressor per thread, freed when the thread ends.
  static thread_local const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> fast(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  std::size_t produced = 0;
  // Passing `produced` makes a stream shorter than `out` a success instead of an error; the tail
  // is then cleared below.
  if (fast && libdeflate_zlib_decompress(fast.get(), in.data(), in.size(), out.data(), out.size(), &produced) ==
                  LIBDEFLATE_SUCCESS) {
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(produced), out.end(), 0);
    return;
  }
  // The whole-buffer decoder refuses streams that are longer or damaged:
  // take what a streaming inflate can give.
  std::fill(out.begin(), out.end(), 0);
  z_stream stream{};
  // The plane is already zero here, so a failed setup leaves a blank channel rather than stale
  // bytes.
  if (inflateInit(&stream) != Z_OK) return;
  stream.next_in = const_cast<Bytef*>(in.data());
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size(), UINT32_MAX));
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size(), UINT32_MAX));
  // Ends when the output is full, the stream is finished or damaged, or the input runs dry, since
  // inflate reports an error when it can make no progress. Bytes written before that are kept.
  while (stream.avail_out > 0) {
    const int status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK) break;
  }
  inflateEnd(&stream);
}

// Undoes the row-wise delta coding of ZIP-with-prediction channels.
void undo_prediction(std::span<std::uint8_t> plane, std::uint32_t width, std::uint32_t height, int bits) {
  // The 16-bit branch reads the first sample of a row before its loop, which an empty row does not
  // have.
  if (width == 0) return;
  if (bits == 8) {
    for (std::uint32_t y = 0; y < height; ++y) {
      std::uint8_t* row = plane.data() + static_cast<std::size_t>(y) * width;
      // Left to right, because each step needs its restored neighbour; sums wrap at 256, so 10, 5,
      // 251 becomes 10, 15, 10.
      for (std::uint32_t x = 1; x < width; ++x) row[x] = static_cast<std::uint8_t>(row[x] + row[x - 1]);
    }
  } else if (bits == 16) {
    for (std::uint32_t y = 0; y < height; ++y) {
      std::uint8_t* row = plane.data() + static_cast<std::size_t>(y) * width * 2;
      std::uint16_t previous = static_cast<std::uint16_t>(row[0] << 8 | row[1]);
      for (std::uint32_t x = 1; x < width; ++x) {
        // The delta applies to whole big-endian samples, so carries cross bytes: 00 FF followed by
        // the delta 00 01 restores 01 00.
        const std::uint16_t value = static_cast<std::uint16_t>((row[2 * x] << 8 | row[2 * x + 1]) + previous);
        row[2 * x] = static_cast<std::uint8_t>(value >> 8);
        row[2 * x + 1] = static_cast<std::uint8_t>(value);
        previous = value;
      }
    }
  } else if (bits == 32) {
    // Bytes of each row are delta-coded, then stored as four byte planes.
    std::vector<std::uint8_t> row_copy(static_cast<std::size_t>(width) * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
      std::uint8_t* row = plane.data() + static_cast<std::size_t>(y) * width * 4;
      // The delta runs over all 4 * width bytes, across the plane borders, so it must be undone
      // before the bytes are regrouped.
      for (std::size_t x = 1; x < row_copy.size(); ++x) row[x] = static_cast<std::uint8_t>(row[x] + row[x - 1]);
      std::memcpy(row_copy.data(), row, row_copy.size());
      // With width 2, a0 a1 b0 b1 c0 c1 d0 d1 becomes a0 b0 c0 d0 a1 b1 c1 d1. The copy is needed
      // because writing in place would overwrite bytes still to be read.
      for (std::uint32_t x = 0; x < width; ++x)
        for (int b = 0; b < 4; ++b) row[4 * x + b] = row_copy[static_cast<std::size_t>(b) * width + x];
    }
  }
}

}  // namespace

// `plane` must hold at least height rows of row_bytes each, as the RLE path slices it by row
// without checking.
void decode_channel(ByteReader& reader, std::uint16_t compression, std::uint64_t data_length, std::uint32_t width,
                    std::uint32_t height, int bits, bool psb, std::span<std::uint8_t> plane) {
  // One-bit rows are padded to whole bytes: width 10 takes 2 bytes, against 20 at 16 bits.
  const std::size_t row_bytes = bits == 1 ? (static_cast<std::size_t>(width) + 7) / 8
                                          : static_cast<std::size_t>(width) * static_cast<std::size_t>(bits / 8);
  const std::size_t start = reader.offset();
  switch (compression) {
    case 0: {
      const auto raw = reader.take(data_length);
      const std::size_t copied = std::min(raw.size(), plane.size());
      if (copied > 0) std::memcpy(plane.data(), raw.data(), copied);
      std::fill(plane.begin() + static_cast<std::ptrdiff_t>(copied), plane.end(), 0);
      break;
    }
    case 1:
      // RLE follows its own row counts, not data_length, so it may stop elsewhere than the
      // channel's end.
      decode_rle(reader, height, row_bytes, psb, plane);
      break;
    case 2:
    case 3: {
      const auto zipped = reader.take(data_length);
      inflate_into(zipped, plane);
      if (compression == 3) undo_prediction(plane, width, height, bits);
      break;
    }
    default:
      // An unknown compression gives a zero plane instead of an error, and the channels after it
      // can still be read.
      std::fill(plane.begin(), plane.end(), 0);
      break;
  }
  // The channel's declared length decides where the next one starts.
  reader.seek(start);
  // Going through skip rather than one seek keeps the past-end limit in force for a false length.
  reader.skip(data_length);
}

}  // namespace quillmere::engine::psd::detail

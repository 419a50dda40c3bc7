/*
 * Walks the chunks once, checking each CRC and gathering the IDAT data, then inflates the whole
 * stream in one call and turns the rows into RGBA from top to bottom. The size limits are checked
 * between the walk and the first large allocation. Unfiltering works inside the inflated buffer,
 * so each row relies on the one above being finished. Every refusal returns nullopt, with no
 * partial raster.
 */
#include "engine/codec/plain_png_decoder.hpp"

#include <libdeflate.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace quillmere::engine {
namespace {

std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Chunks that leave the samples as they are for an 8-bit RGB(A) image read
// as sRGB RGBA.
bool harmless(std::string_view type) {
  // A type missing here makes the decoder give up, so add one only if it cannot alter the samples.
  for (const char* known : {"sRGB", "cHRM", "iCCP", "pHYs", "tEXt", "zTXt", "iTXt", "tIME", "bKGD", "eXIf"})
    if (type == known) return true;
  return false;
}

// The Paeth predictor without branches (the row loop is serial, so
// mispredicted branches are what it costs).
inline std::uint8_t paeth(int a, int b, int c) {
  // With p = a + b - c, the distances |p - a|, |p - b| and |p - c| reduce to these. For a = 10, b
  // = 20, c = 12 they are 8, 2 and 6, so b is chosen.
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  // Strict comparisons keep PNG's tie order: a first, then b, then c.
  const int not_a = (pa > pb) | (pa > pc);
  const int b_or_c = pb <= pc ? b : c;
  return static_cast<std::uint8_t>(not_a ? b_or_c : a);
}

// Undoes one row's filter in place; `previous` is the row above (zeros for
// the first). False for an unknown filter type.
bool unfilter(std::uint8_t type, std::uint8_t* row, const std::uint8_t* previous, std::size_t length, int bpp) {
  switch (type) {
    case 0:
      return true;
    case 1:
      // The first pixel has no left neighbour and stays as it is. Going left to right matters, as
      // row[i - bpp] must already be restored; sums wrap modulo 256.
      for (std::size_t i = static_cast<std::size_t>(bpp); i < length; ++i) row[i] += row[i - bpp];
      return true;
    case 2:
      for (std::size_t i = 0; i < length; ++i) row[i] += previous[i];
      return true;
    case 3:
      for (std::size_t i = 0; i < static_cast<std::size_t>(bpp); ++i)
        row[i] += static_cast<std::uint8_t>(previous[i] / 2);
      // The sum is taken as int, so 200 and 100 average to 150 instead of wrapping first.
      for (std::size_t i = static_cast<std::size_t>(bpp); i < length; ++i)
        row[i] += static_cast<std::uint8_t>((row[i - bpp] + previous[i]) / 2);
      return true;
    case 4:
      for (std::size_t i = 0; i < static_cast<std::size_t>(bpp); ++i) row[i] += previous[i];  // paeth(0, b, 0) = b
      for (std::size_t i = static_cast<std::size_t>(bpp); i < length; ++i)
        row[i] += paeth(row[i - bpp], previous[i], previous[i - bpp]);
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<Raster8> decode_plain_png(std::span<const std::uint8_t> bytes, std::uint64_t max_pixel_bytes) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 25 is a whole IHDR chunk: 12 bytes of framing around 13 of data.
  if (bytes.size() < 8 + 25 || std::memcmp(bytes.data(), kSignature, 8) != 0) return std::nullopt;
  std::uint32_t width = 0, height = 0;
  int channels = 0;
  // The zlib stream: read where it lies when it is one chunk, joined
  // when it is cut into several.
  std::span<const std::uint8_t> stream;
  std::vector<std::uint8_t> joined;
  bool header = false, end = false, data_started = false, data_ended = false;
  for (std::size_t at = 8; !end;) {
    if (bytes.size() - at < 12) return std::nullopt;
    const std::uint32_t length = be32(bytes.data() + at);
    // Compared by subtraction, so a huge length cannot overflow; it also keeps `at` within the
    // file for the next round.
    if (length > bytes.size() - at - 12) return std::nullopt;
    const std::string_view type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
    const std::uint8_t* data = bytes.data() + at + 8;
    // The CRC covers the type and the data, not the length field.
    if (libdeflate_crc32(0, bytes.data() + at + 4, length + 4) != be32(data + length)) return std::nullopt;
    if (!header) {
      // IHDR: 8-bit RGB or RGBA, deflate, standard filters, not interlaced.
      if (type != "IHDR" || length != 13) return std::nullopt;
      width = be32(data), height = be32(data + 4);
      if (data[8] != 8 || (data[9] != 2 && data[9] != 6) || data[10] != 0 || data[11] != 0 || data[12] != 0)
        return std::nullopt;
      channels = data[9] == 6 ? 4 : 3;
      header = true;
    } else if (type == "IDAT") {
      if (data_ended) return std::nullopt;  // image data must be one run of chunks
      data_started = true;
      // A zero-length first IDAT leaves both empty, so the next one is still read in place.
      if (stream.empty() && joined.empty()) {
        stream = {data, length};
      } else {
        if (joined.empty()) joined.assign(stream.begin(), stream.end());
        joined.insert(joined.end(), data, data + length);
        // Set again after each insert, which may have moved the vector's storage.
        stream = joined;
      }
    } else if (type == "IEND") {
      end = true;
    } else if (type == "gAMA") {
      if (length != 4 || be32(data) != 45455) return std::nullopt;
    } else if (!harmless(type)) {
      // tRNS ends up here: it would give some RGB pixels an alpha other than 255.
      return std::nullopt;
    }
    // Any other chunk after an IDAT closes the run, so IDAT, tEXt, IDAT is refused at the second
    // IDAT.
    data_ended = data_started && type != "IDAT";
    at += 12 + length;
  }
  if (width == 0 || height == 0 || width > 300000 || height > 300000 ||
      static_cast<std::uint64_t>(width) * height * 4 > max_pixel_bytes || stream.empty())
    return std::nullopt;

  const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  // Each row carries a filter byte in front: 37 RGBA pixels take 149 bytes.
  PixelBytes filtered((stride + 1) * height);
  const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> inflater(
      libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
  if (!inflater) return std::nullopt;
  std::size_t produced = 0;
  // A stream that inflates to fewer bytes still counts as success when `produced` is passed, hence
  // the size comparison.
  if (libdeflate_zlib_decompress(inflater.get(), stream.data(), stream.size(), filtered.data(), filtered.size(),
                                 &produced) != LIBDEFLATE_SUCCESS ||
      produced != filtered.size())
    return std::nullopt;
  // Frees the compressed copy before the raster is allocated. `stream` may point into it and must
  // not be used from here on.
  joined = {};

  Raster8 raster;
  raster.width = static_cast<int>(width);
  raster.height = static_cast<int>(height);
  raster.data.resize(static_cast<std::size_t>(width) * height * 4);
  std::vector<std::uint8_t> zeros(stride, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = filtered.data() + y * (stride + 1);
    // `row` is at its filter byte, so going back by stride lands on the first sample above, just
    // past that row's filter byte.
    const std::uint8_t* previous = y == 0 ? zeros.data() : row - stride;  // the row above, already unfiltered
    if (!unfilter(row[0], row + 1, previous, stride, channels)) return std::nullopt;
    std::uint8_t* out = raster.pixel(0, static_cast<int>(y));
    const std::uint8_t* in = row + 1;
    if (channels == 4) {
      std::memcpy(out, in, stride);
    } else {
      for (std::uint32_t x = 0; x < width; ++x, out += 4, in += 3) {
        out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 255;
      }
    }
  }
  return raster;
}

}  // namespace quillmere::engine

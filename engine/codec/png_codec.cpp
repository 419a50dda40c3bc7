/*
 * Writes PNGs in two ways. Truecolour rasters are filtered in parallel, compressed by one
 * libdeflate call and assembled from chunks built by png_chunk. Palette images go through libpng,
 * with write_png running the library and collecting its output in a vector. Both public encoders
 * reject empty dimensions first and report failures as EngineError.
 */
#include "engine/codec/png_codec.hpp"

#include <libdeflate.h>
#include <png.h>

#include <cstring>
#include <functional>
#include <memory>

#include "engine/engine_error.hpp"
#include "engine/parallel/executor.hpp"

namespace quillmere::engine {
namespace {

// The io pointer is the vector given to png_set_write_fn; libpng calls this repeatedly, so each
// piece goes at the end.
void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Output goes straight to memory, so there is nothing to flush.
void flush(png_structp) {}

// One PNG written by libpng: `describe` sets the header and any palette;
// nothing here changes after setjmp.
std::vector<std::uint8_t> write_png(png_bytepp rows, int level,
                                    const std::function<void(png_structp, png_infop)>& describe) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    // Copes with either pointer being null, so one call covers both failures.
    png_destroy_write_struct(&png, &info);
    throw EngineError("PNG encoder unavailable");
  }
  std::vector<std::uint8_t> out;
  // With no error callback set, libpng reports errors by jumping back here. `png`, `info` and
  // `out` are declared before this point so that they can still be cleaned up.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw EngineError("PNG encoding failed");
  }
  png_set_write_fn(png, &out, append, flush);
  // Called after setjmp because the png_set calls inside can fail too, and before png_write_info,
  // which writes what they set.
  describe(png, info);
  png_set_compression_level(png, level);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

std::vector<std::uint8_t> png_chunk(const char* type, std::span<const std::uint8_t> data) {
  // Sized once and filled in place.
  std::vector<std::uint8_t> out(12 + data.size());
  const auto length = static_cast<std::uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  std::memcpy(out.data() + 4, type, 4);
  // An empty span, as for IEND, may hold a null pointer, which memcpy must not be given.
  if (!data.empty()) std::memcpy(out.data() + 8, data.data(), data.size());
  // Taken over type and data, so both must be in place by now.
  const auto crc = static_cast<std::uint32_t>(libdeflate_crc32(0, out.data() + 4, 4 + data.size()));
  for (int i = 0; i < 4; ++i)
    out[8 + data.size() + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  return out;
}

std::vector<std::uint8_t> encode_png(const Raster8& raster, int deflate_level, const Executor& executor) {
  if (raster.width <= 0 || raster.height <= 0) throw EngineError("Cannot encode an empty image");
  const std::size_t row = static_cast<std::size_t>(raster.width) * 4;
  PixelBytes filtered((row + 1) * static_cast<std::size_t>(raster.height));
  executor.for_each_row_band(raster.height, 64, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      std::uint8_t* out = filtered.data() + static_cast<std::size_t>(y) * (row + 1);
      const std::uint8_t* line = raster.pixel(0, y);
      out[0] = y == 0 ? 0 : 2;  // None for the first row, then Up
      if (y == 0) {
        std::memcpy(out + 1, line, row);
        continue;
      }
      // Read from the raster, not from the filtered rows, so a band can start without waiting for
      // the band above it.
      const std::uint8_t* above = raster.pixel(0, y - 1);
      // Wraps modulo 256: 5 below 10 is stored as 251, and the decoder's addition wraps back to 5.
      for (std::size_t i = 0; i < row; ++i) out[1 + i] = static_cast<std::uint8_t>(line[i] - above[i]);
    }
  });
  const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
      libdeflate_alloc_compressor(deflate_level), libdeflate_free_compressor);
  if (!compressor) throw EngineError("PNG encoder unavailable");
  PixelBytes deflated(libdeflate_zlib_compress_bound(compressor.get(), filtered.size()));
  // libdeflate returns 0 when the output does not fit, which leaves the buffer empty for the check
  // below.
  deflated.resize(
      libdeflate_zlib_compress(compressor.get(), filtered.data(), filtered.size(), deflated.data(), deflated.size()));
  if (deflated.empty()) throw EngineError("PNG encoding failed");

  // Bytes 10 to 12 stay zero: deflate, the standard filters, no interlacing.
  std::uint8_t header[13] = {};
  for (int i = 0; i < 4; ++i) {
    // Big-endian: a width of 300 is written as 0, 0, 1, 44.
    header[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(raster.width) >> (24 - 8 * i));
    header[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(raster.height) >> (24 - 8 * i));
  }
  header[8] = 8;  // bits per sample
  header[9] = 6;  // RGBA
  const auto ihdr = png_chunk("IHDR", header);
  const auto idat = png_chunk("IDAT", deflated);
  const auto iend = png_chunk("IEND", {});
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> out(8 + ihdr.size() + idat.size() + iend.size());
  std::uint8_t* at = out.data();
  // The order is fixed by the format: signature, IHDR, data, IEND. The spans only borrow, so the
  // chunks must outlive this loop.
  for (const auto& part : {std::span<const std::uint8_t>(kSignature), std::span<const std::uint8_t>(ihdr),
                           std::span<const std::uint8_t>(idat), std::span<const std::uint8_t>(iend)}) {
    std::memcpy(at, part.data(), part.size());
    at += part.size();
  }
  return out;
}

std::vector<std::uint8_t> encode_palette_png(int width, int height, const std::vector<std::uint8_t>& indices,
                                             const std::vector<std::array<std::uint8_t, 4>>& palette) {
  if (width <= 0 || height <= 0) throw EngineError("Cannot encode an empty image");
  std::vector<png_color> colours(palette.size());
  std::vector<png_byte> alphas(palette.size());
  int translucent_count = 0;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    colours[i] = {palette[i][0], palette[i][1], palette[i][2]};
    alphas[i] = palette[i][3];
    // Ends up one past the last entry that is not opaque. Alphas 255, 0, 255, 255 give 2, and PNG
    // treats the entries left out of tRNS as opaque.
    if (alphas[i] != 255) translucent_count = static_cast<int>(i) + 1;
  }
  // Row pointers into `indices`, one byte per pixel, so it must hold width * height entries. The
  // const_cast is there because libpng's row type is not const.
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row)
    rows[static_cast<std::size_t>(row)] = const_cast<png_bytep>(indices.data()) + static_cast<std::size_t>(row) * width;
  // The lambda captures locals by reference, which holds because write_png calls it before
  // returning.
  return write_png(rows.data(), 9, [&](png_structp png, png_infop info) {
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    // A fully opaque palette gets no tRNS chunk at all.
    if (translucent_count > 0) png_set_tRNS(png, info, alphas.data(), translucent_count, nullptr);
  });
}

}  // namespace quillmere::engine

#include "engine/codec/png_codec.hpp"

#include <png.h>

#include <functional>

#include "engine/engine_error.hpp"

namespace quillmere::engine {
namespace {

void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void flush(png_structp) {}

// One PNG written by libpng: `describe` sets the header and any palette;
// nothing here changes after setjmp.
std::vector<std::uint8_t> write_png(png_bytepp rows, int level, const std::function<void(png_structp, png_infop)>& describe) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    throw EngineError("PNG encoder unavailable");
  }
  std::vector<std::uint8_t> out;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw EngineError("PNG encoding failed");
  }
  png_set_write_fn(png, &out, append, flush);
  describe(png, info);
  png_set_compression_level(png, level);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

std::vector<std::uint8_t> encode_png(const Raster8& raster) {
  if (raster.width <= 0 || raster.height <= 0) throw EngineError("Cannot encode an empty image");
  std::vector<png_bytep> rows(static_cast<std::size_t>(raster.height));
  for (int row = 0; row < raster.height; ++row)
    rows[static_cast<std::size_t>(row)] = const_cast<png_bytep>(raster.pixel(0, row));
  return write_png(rows.data(), 3, [&](png_structp png, png_infop info) {
    png_set_IHDR(png, info, static_cast<png_uint_32>(raster.width), static_cast<png_uint_32>(raster.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  });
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
    if (alphas[i] != 255) translucent_count = static_cast<int>(i) + 1;
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row)
    rows[static_cast<std::size_t>(row)] = const_cast<png_bytep>(indices.data()) + static_cast<std::size_t>(row) * width;
  return write_png(rows.data(), 9, [&](png_structp png, png_infop info) {
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    if (translucent_count > 0) png_set_tRNS(png, info, alphas.data(), translucent_count, nullptr);
  });
}

}  // namespace quillmere::engine

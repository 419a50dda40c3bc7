/*
 * Turns PNG, JPEG, WEBP and SVG bytes into straight-alpha RGBA rasters. The type is taken from the
 * signature where there is one, then one decoder per format reads the dimensions, gets its buffer
 * from blank_raster and fills it. decode_image adds a step that reads the ICC profile from the
 * same bytes and converts to sRGB; decode_image_as_stored stops before it. The C libraries'
 * handles are mostly released by hand, so each throwing path has to free what it holds.
 */
#include "engine/codec/image_decoder.hpp"

#include <librsvg/rsvg.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "engine/codec/icc_conversion.hpp"
#include "engine/codec/image_metadata.hpp"
#include "engine/codec/plain_png_decoder.hpp"
#include "engine/engine_error.hpp"

namespace quillmere::engine {
namespace {

// At 4 bytes a pixel a square image fits up to 23170 a side (2,147,395,600 bytes); 23171 a side is
// refused.
constexpr std::uint64_t kMaxPixelBytes = 2ull << 30;

// The limit on each side is tested before the product, so width * height * 4 can't wrap: at most
// 300000 × 300000 × 4, or 3.6e11, in 64 bits.
Raster8 blank_raster(std::uint64_t width, std::uint64_t height, const char* format) {
  if (width == 0 || height == 0) throw EngineError(std::string(format) + " decoding failed: the image has no pixels");
  if (width > 300000 || height > 300000 || width * height * 4 > kMaxPixelBytes)
    throw EngineError(std::string(format) + " decoding failed: the image is too large (" + std::to_string(width) + "x" +
                      std::to_string(height) + ")");
  Raster8 raster;
  raster.width = static_cast<int>(width);
  raster.height = static_cast<int>(height);
  raster.data.resize(static_cast<std::size_t>(width * height * 4));
  return raster;
}

Raster8 decode_png(std::span<const std::uint8_t> bytes) {
  // libpng is the fallback for whatever the plain decoder returns nothing for.
  if (auto plain = decode_plain_png(bytes, kMaxPixelBytes)) return std::move(*plain);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    const std::string message = image.message;
    png_image_free(&image);
    throw EngineError("PNG decoding failed: " + message);
  }
  // Set between the two read calls: libpng then converts palette, grey or 16-bit images to 8-bit
  // RGBA while reading.
  image.format = PNG_FORMAT_RGBA;
  Raster8 raster;
  // blank_raster can throw, and png_image has no destructor to release what libpng allocated.
  try {
    raster = blank_raster(image.width, image.height, "PNG");
  } catch (...) {
    png_image_free(&image);
    throw;
  }
  // A row stride of 0 means tightly packed rows. After a successful read libpng has released its
  // own state, so the normal path needs no png_image_free.
  if (!png_image_finish_read(&image, nullptr, raster.data.data(), 0, nullptr)) {
    const std::string message = image.message;
    png_image_free(&image);
    throw EngineError("PNG decoding failed: " + message);
  }
  return raster;
}

Raster8 decode_jpeg(std::span<const std::uint8_t> bytes) {
  tjhandle handle = tjInitDecompress();
  if (!handle) throw EngineError("JPEG decoder unavailable");
  // Copies the error text before destroying the handle that owns it. It always throws, so the code
  // after a call to it is not reached.
  const auto fail = [&](const std::string& prefix) {
    const std::string message = tjGetErrorStr2(handle);
    tjDestroy(handle);
    throw EngineError(prefix + message);
  };
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling,
                          &colourspace) != 0)
    fail("JPEG decoding failed: ");
  Raster8 raster;
  try {
    raster = blank_raster(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), "JPEG");
  } catch (...) {
    tjDestroy(handle);
    throw;
  }
  // Only a fatal error rejects the image. On a warning, as for a file cut short, the pixels
  // decoded so far are kept. Pitch 0 means width * 4.
  if (tjDecompress2(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), raster.data.data(), width, 0,
                    height, TJPF_RGBA, TJFLAG_ACCURATEDCT) != 0 &&
      tjGetErrorCode(handle) == TJERR_FATAL)
    fail("JPEG decoding failed: ");
  tjDestroy(handle);
  return raster;
}

Raster8 decode_webp(std::span<const std::uint8_t> bytes) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
    throw EngineError("WEBP decoding failed: not a WEBP image");
  // Tested up front because the simple decoding call below handles still images only.
  if (features.has_animation) throw EngineError("WEBP decoding failed: animated images are not supported");
  Raster8 raster =
      blank_raster(static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height), "WEBP");
  if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), raster.data.data(), raster.data.size(), raster.width * 4))
    throw EngineError("WEBP decoding failed: damaged image data");
  return raster;
}

Raster8 decode_svg(std::span<const std::uint8_t> bytes) {
  GError* error = nullptr;
  // The handle frees itself on each throw; `error` and the cairo objects don't, and are released
  // by hand on each path below.
  std::unique_ptr<RsvgHandle, void (*)(gpointer)> handle(rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error),
                                                         g_object_unref);
  if (!handle) {
    const std::string message = error ? error->message : "unreadable SVG";
    if (error) g_error_free(error);
    throw EngineError("SVG decoding failed: " + message);
  }
  // Must come before the size query, which uses it to turn physical units into pixels: a width of
  // 1in becomes 96.
  rsvg_handle_set_dpi(handle.get(), 96);
  double width = 0, height = 0;
  // Fails for sizes that don't resolve to pixels by themselves, such as percentages. The negated
  // comparisons also catch NaN.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height) || !(width > 0) || !(height > 0)) {
    // Only a view box (or nothing): 1024 on the longer side of the box.
    gboolean has_width = false, has_height = false, has_viewbox = false;
    RsvgLength w, h;
    RsvgRectangle viewbox;
    rsvg_handle_get_intrinsic_dimensions(handle.get(), &has_width, &w, &has_height, &h, &has_viewbox, &viewbox);
    if (has_viewbox && viewbox.width > 0 && viewbox.height > 0) {
      // A 200 × 100 view box gives scale 5.12 and a 1024 × 512 raster.
      const double scale = 1024 / std::max(viewbox.width, viewbox.height);
      width = viewbox.width * scale;
      height = viewbox.height * scale;
    } else {
      width = height = 1024;
    }
  }
  // Rounded up so a fractional edge isn't cut off: 100.2 becomes 101, and 0.4 still gives one
  // pixel.
  Raster8 raster = blank_raster(static_cast<std::uint64_t>(std::max(1.0, std::ceil(width))),
                                static_cast<std::uint64_t>(std::max(1.0, std::ceil(height))), "SVG");
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, raster.width, raster.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    throw EngineError("SVG decoding failed: cannot create a drawing surface");
  }
  cairo_t* cairo = cairo_create(surface);
  const RsvgRectangle viewport{0, 0, static_cast<double>(raster.width), static_cast<double>(raster.height)};
  const bool drawn = rsvg_handle_render_document(handle.get(), cairo, &viewport, &error);
  cairo_destroy(cairo);
  // Cairo requires a flush before the pixel memory is read directly.
  cairo_surface_flush(surface);
  if (!drawn) {
    const std::string message = error ? error->message : "cannot draw the SVG";
    if (error) g_error_free(error);
    cairo_surface_destroy(surface);
    throw EngineError("SVG decoding failed: " + message);
  }
  // Cairo's ARGB32 is premultiplied, one native-endian 32-bit word a pixel.
  const unsigned char* rows = cairo_image_surface_get_data(surface);
  // Cairo chooses the row length of its surface, so rows are found by its stride and not by width
  // * 4.
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < raster.height; ++y) {
    const auto* in = reinterpret_cast<const std::uint32_t*>(rows + static_cast<std::ptrdiff_t>(y) * stride);
    std::uint8_t* out = raster.pixel(0, y);
    for (int x = 0; x < raster.width; ++x, out += 4) {
      const std::uint32_t word = in[x];
      const std::uint32_t alpha = word >> 24;
      // Dividing by alpha undoes the premultiplication, with alpha / 2 added for rounding: channel
      // 64 at alpha 128 gives (16320 + 64) / 128 = 128. Alpha 0 has no colour to recover and would
      // divide by zero; the cap at 255 covers a channel larger than its alpha.
      const std::uint32_t channels[3] = {(word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF};
      for (int c = 0; c < 3; ++c)
        out[c] = alpha == 0
                     ? 0
                     : static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (channels[c] * 255 + alpha / 2) / alpha));
      out[3] = static_cast<std::uint8_t>(alpha);
    }
  }
  cairo_surface_destroy(surface);
  return raster;
}

}  // namespace

std::string design_mime_type(std::string_view file_name) {
  // The last dot counts: "a.b.JPG" gives "jpg". A name without a dot leaves the extension empty
  // and ends up as PNG.
  const auto dot = file_name.rfind('.');
  std::string extension = dot == std::string_view::npos ? "" : std::string(file_name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "webp") return "image/webp";
  if (extension == "svg") return "image/svg+xml";
  return "image/png";
}

// The result may be a view of `declared`, so the caller's string has to outlive it.
std::string_view image_mime_type(std::span<const std::uint8_t> bytes, std::string_view declared) {
  const auto starts = [&](std::initializer_list<std::uint8_t> prefix, std::size_t at = 0) {
    return bytes.size() >= at + prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin() + at);
  };
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return "image/png";
  if (starts({0xFF, 0xD8, 0xFF})) return "image/jpeg";
  // RIFF is a container shared with other formats such as WAV, so the form type at byte 8 has to
  // match as well.
  if (starts({'R', 'I', 'F', 'F'}) && starts({'W', 'E', 'B', 'P'}, 8)) return "image/webp";
  return declared;
}

Raster8 decode_image_as_stored(std::span<const std::uint8_t> bytes, std::string_view declared_type) {
  const std::string_view mime_type = image_mime_type(bytes, declared_type);
  if (mime_type == "image/jpeg") return decode_jpeg(bytes);
  if (mime_type == "image/webp") return decode_webp(bytes);
  if (mime_type == "image/svg+xml") return decode_svg(bytes);
  // Types not named above land here too, and their bytes then fail with a PNG error.
  return decode_png(bytes);
}

Raster8 decode_image(std::span<const std::uint8_t> bytes, std::string_view declared_type, const Executor& executor) {
  const std::string_view mime_type = image_mime_type(bytes, declared_type);
  // Passing on the detected type keeps the decoder and the profile reader below on the same
  // format, whatever was declared.
  Raster8 raster = decode_image_as_stored(bytes, mime_type);
  const auto profile = mime_type == "image/jpeg"   ? read_jpeg_icc(bytes)
                       : mime_type == "image/png"  ? read_png_icc(bytes)
                       : mime_type == "image/webp" ? read_webp_icc(bytes)
                                                   : std::nullopt;
  // Must run after decoding, since it rewrites the raster in place. SVG has no profile here and is
  // skipped.
  if (profile) convert_to_srgb(raster, *profile, executor);
  return raster;
}

}  // namespace quillmere::engine

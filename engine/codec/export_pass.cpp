/*
 * Re-encodes an already encoded export at a lower quality while keeping its colour meaning. The
 * level is first mapped to a quality; without one the input is copied through and nothing is
 * decoded. Otherwise the pixels are decoded without colour conversion, the ICC profile is read
 * from the original bytes, and the new file gets the DPI and that profile again. JPEG and WEBP use
 * their lossy encoders, and other extensions become a palette PNG.
 */
#include "engine/codec/export_pass.hpp"

#include <libimagequant.h>

#include <cmath>
#include <memory>

#include "engine/codec/image_decoder.hpp"
#include "engine/codec/image_metadata.hpp"
#include "engine/codec/jpeg_codec.hpp"
#include "engine/codec/png_codec.hpp"
#include "engine/codec/webp_codec.hpp"
#include "engine/engine_error.hpp"

namespace quillmere::engine {
namespace {

constexpr const char* kQuantiserUnavailable =
    "PNG compression is unavailable: the caesium module failed to load. Choose compression Off, or export JPG or WebP.";

// A palette PNG (with tRNS for translucent entries) of the raster
// quantised at `quality` (0..100).
std::vector<std::uint8_t> quantised_png(Raster8& raster, int quality) {
  using Attr = std::unique_ptr<liq_attr, void (*)(liq_attr*)>;
  using Image = std::unique_ptr<liq_image, void (*)(liq_image*)>;
  using Result = std::unique_ptr<liq_result, void (*)(liq_result*)>;
  // Declared before the image and the result, so it is destroyed after them on each exit, throws
  // included.
  Attr attr(liq_attr_create(), liq_attr_destroy);
  if (!attr) throw EngineError(kQuantiserUnavailable);
  liq_set_speed(attr.get(), 4);
  // With a minimum of 0 libimagequant doesn't reject an image for falling short of the target
  // quality.
  liq_set_quality(attr.get(), 0, quality);
  // libimagequant reads the caller's pixels in place, so `raster` must stay alive and unchanged
  // until `image` is gone.
  Image image(liq_image_create_rgba(attr.get(), raster.data.data(), raster.width, raster.height, 0), liq_image_destroy);
  if (!image) throw EngineError(kQuantiserUnavailable);
  liq_result* raw = nullptr;
  if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK || !raw) throw EngineError("PNG quantisation failed");
  Result result(raw, liq_result_destroy);
  liq_set_dithering_level(result.get(), 1.0f);
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(raster.width) * static_cast<std::size_t>(raster.height));
  if (liq_write_remapped_image(result.get(), image.get(), indices.data(), indices.size()) != LIQ_OK)
    throw EngineError("PNG quantisation failed");
  // Fetched after the remap, which can still adjust the palette. The pointer belongs to `result`,
  // hence the copy into `entries`.
  const liq_palette* palette = liq_get_palette(result.get());
  std::vector<std::array<std::uint8_t, 4>> entries(palette->count);
  for (unsigned i = 0; i < palette->count; ++i)
    entries[i] = {palette->entries[i].r, palette->entries[i].g, palette->entries[i].b, palette->entries[i].a};
  return encode_palette_png(raster.width, raster.height, indices, entries);
}

}  // namespace

// Matching is exact and case-sensitive, so "Low" counts as unknown and export_pass returns its
// input.
std::optional<double> compression_quality(std::string_view level) {
  if (level == "low") return 0.80;
  if (level == "medium") return 0.60;
  if (level == "high") return 0.40;
  if (level == "very-high") return 0.25;
  return std::nullopt;
}

ExportPassResult export_pass(std::span<const std::uint8_t> bytes, std::string_view extension, std::optional<double> dpi,
                             std::string_view level) {
  ExportPassResult result;
  result.sourceByteLength = bytes.size();
  const auto quality = compression_quality(level);
  // appliedQuality and encoder stay empty here, and `dpi` is not applied.
  if (!quality) {
    result.bytes.assign(bytes.begin(), bytes.end());
    result.byteLength = bytes.size();
    return result;
  }
  const bool jpeg = extension == "jpg" || extension == "jpeg", webp = extension == "webp";
  const std::string mime = jpeg ? "image/jpeg" : webp ? "image/webp" : "image/png";
  // The stored numbers must stay in the profile's colour space: converting them to sRGB and then
  // embedding the old profile would shift the colours.
  Raster8 raster = decode_image_as_stored(bytes, mime);
  const auto profile = jpeg ? read_jpeg_icc(bytes) : webp ? read_webp_icc(bytes) : read_png_icc(bytes);
  std::vector<std::uint8_t> encoded;
  if (jpeg || webp) {
    encoded = jpeg ? encode_jpeg(raster, *quality) : encode_webp(raster, *quality);
    // embed_icc adds JPEG segments without removing earlier ones, so ICC segments from the encoder
    // have to go first. Its PNG and WEBP branches replace an existing profile themselves.
    if (profile && jpeg) encoded = remove_jpeg_icc(encoded);
    result.encoder = "canvas";
  } else {
    encoded = quantised_png(raster, static_cast<int>(std::lround(*quality * 100)));
    result.encoder = "caesium";
  }
  if (dpi) encoded = write_dpi(encoded, extension, *dpi);
  if (profile) encoded = embed_icc(encoded, extension, *profile);
  result.appliedQuality = quality;
  // The size is taken before the move empties `encoded`.
  result.byteLength = encoded.size();
  result.bytes = std::move(encoded);
  return result;
}

}  // namespace quillmere::engine

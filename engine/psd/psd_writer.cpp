#include "engine/psd/psd_writer.hpp"

#include <algorithm>
#include <array>

#include "engine/engine_error.hpp"
#include "engine/psd/byte_writer.hpp"
#include "engine/psd/rle_encoding.hpp"
#include "engine/utf8.hpp"

namespace quillmere::engine::psd {
namespace {

// Channel ids in the order a layer lists them: transparency, then colours.
constexpr std::array<std::int16_t, 4> kLayerChannels = {-1, 0, 1, 2};

int interleaved_offset(std::int16_t id) {
  return id < 0 ? 3 : id;
}

void write_layer_record(ByteWriter& info, const PackedLayer& layer) {
  const LayerRect& r = layer.rect;
  info.i32(r.top).i32(r.left).i32(r.top + r.height).i32(r.left + r.width);
  info.u16(static_cast<std::uint32_t>(kLayerChannels.size()));
  for (std::size_t c = 0; c < kLayerChannels.size(); ++c)
    info.u16(static_cast<std::uint16_t>(kLayerChannels[c])).u32(static_cast<std::uint32_t>(layer.channels[c].size()));
  info.text("8BIM").text(layer.blendKey).u8(layer.opacity).u8(0).u8(0).u8(0);
  ByteWriter extra;
  extra.u32(0);  // no mask
  extra.u32(0);  // no blending ranges
  extra.pascal(layer.name).pad_to(4);
  extra.bytes(tagged_block("luni", ByteWriter().unicode(utf16_of(layer.name))).data);
  extra.bytes(layer.blocks);
  info.u32(static_cast<std::uint32_t>(extra.size())).bytes(extra.data);
}

// Colours matted against white where the merged image is transparent, as
// readers expect of a file whose merged alpha is transparency.
PixelBytes matted_against_white(const RasterView& merged, const Executor& executor) {
  const auto count = static_cast<std::size_t>(merged.width) * merged.height;
  PixelBytes out(count * 4);
  executor.for_each_row_band(merged.height, 64, [&](int first_row, int end_row) {
    for (int y = first_row; y < end_row; ++y) {
      const std::uint8_t* in = merged.pixel(0, y);
      std::uint8_t* o = out.data() + static_cast<std::size_t>(y) * merged.width * 4;
      for (int x = 0; x < merged.width; ++x, in += 4, o += 4) {
        const int a = in[3];
        for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>((in[c] * a + 255 * (255 - a) + 127) / 255);
        o[3] = in[3];
      }
    }
  });
  return out;
}

}  // namespace

PackedLayer pack_layer(const LayerToWrite& layer, const Executor& executor) {
  const RasterView& p = layer.pixels;
  const LayerRect rect = layer.rect.value_or(LayerRect{p.left, p.top, p.width, p.height});
  if (p.data && p.width > 0 && p.height > 0 &&
      (p.left < rect.left || p.top < rect.top || p.left + p.width > rect.left + rect.width ||
       p.top + p.height > rect.top + rect.height))
    throw EngineError("Layer pixels lie outside the layer");
  const bool has_pixels = p.data && p.width > 0 && p.height > 0;
  PackedLayer packed{layer.name, rect, layer.blendKey, layer.opacity, layer.blocks, {}};
  for (std::size_t c = 0; c < kLayerChannels.size(); ++c) {
    SamplePlane plane;  // none of the layer's samples when it has no pixels
    plane.rows = 0;
    if (has_pixels) {
      plane.first = p.data + interleaved_offset(kLayerChannels[c]);
      plane.pixelStride = 4;
      plane.rowStride = static_cast<std::size_t>(p.width) * 4;
      plane.left = static_cast<std::size_t>(p.left - rect.left);
      plane.top = static_cast<std::size_t>(p.top - rect.top);
      plane.columns = static_cast<std::size_t>(p.width);
      plane.rows = static_cast<std::size_t>(p.height);
    }
    packed.channels[c] = rle_planes({&plane, 1}, static_cast<std::uint32_t>(rect.width),
                                    static_cast<std::uint32_t>(rect.height), executor);
  }
  return packed;
}

bool has_transparency(const RasterView& pixels) {
  for (int y = 0; y < pixels.height; ++y) {
    const std::uint8_t* p = pixels.pixel(0, y);
    for (int x = 0; x < pixels.width; ++x)
      if (p[x * 4 + 3] != 255) return true;
  }
  return false;
}

std::vector<std::uint8_t> write_psd(const DocumentToWrite& document, const Executor& executor) {
  if (document.width > kPsdMaxSide || document.height > kPsdMaxSide)
    throw EngineError("Document size is too large (max is 30000x30000, use PSB format instead)");
  if (document.width == 0) throw EngineError("PSD width must be greater than 0");
  if (document.height == 0) throw EngineError("PSD height must be greater than 0");
  if (document.merged.width != static_cast<int>(document.width) ||
      document.merged.height != static_cast<int>(document.height) || !document.merged.data)
    throw EngineError("Background image data must match PSD dimensions");

  ByteWriter file;
  const std::uint16_t channel_count = document.transparency ? 4 : 3;
  file.text("8BPS").u16(1).u32(0).u16(0).u16(channel_count).u32(document.height).u32(document.width);
  file.u16(8).u16(3);  // 8 bits, RGB
  file.u32(0);         // no colour mode data
  file.u32(static_cast<std::uint32_t>(document.resources.size())).bytes(document.resources);

  // The layers' records first (small); their channels follow, copied once,
  // into the file.
  if (document.layers.size() > 0x7FFF)
    throw EngineError("Document size is too large (max is 30000x30000, use PSB format instead)");
  ByteWriter records;
  if (!document.layers.empty()) {
    const auto count = static_cast<std::int16_t>(document.layers.size());
    records.u16(static_cast<std::uint16_t>(document.transparency ? -count : count));
    for (const PackedLayer& layer : document.layers) write_layer_record(records, layer);
  }
  std::size_t info_length = 0;
  if (!document.layers.empty()) {
    info_length = records.size();
    for (const PackedLayer& layer : document.layers)
      for (const auto& channel : layer.channels) info_length += channel.size();
    info_length += info_length % 2;
  }
  const std::size_t section_length = 4 + info_length + 4 + document.documentBlocks.size();
  // A PSD counts its layer section in 32 bits; a longer one would be a
  // damaged file.
  if (section_length > 0xFFFFFFFFu)
    throw EngineError("Document size is too large (max is 30000x30000, use PSB format instead)");

  const auto width = static_cast<std::size_t>(document.width);
  PixelBytes matted;
  const std::uint8_t* merged = document.merged.data;
  if (document.transparency) {
    matted = matted_against_white(document.merged, executor);
    merged = matted.data();
  }
  std::vector<SamplePlane> planes;
  for (int c = 0; c < channel_count; ++c) planes.push_back({merged + c, 4, width * 4});
  std::vector<std::uint8_t> image = rle_planes(planes, document.width, document.height, executor);

  file.data.reserve(file.size() + 4 + section_length + image.size());
  file.u32(static_cast<std::uint32_t>(section_length));
  file.u32(static_cast<std::uint32_t>(info_length));
  if (!document.layers.empty()) {
    file.bytes(records.data);
    std::size_t written = records.size();
    for (const PackedLayer& layer : document.layers)
      for (const auto& channel : layer.channels) {
        file.bytes(channel);
        written += channel.size();
      }
    if (written % 2) file.u8(0);
  }
  file.u32(0);  // no global layer mask info
  file.bytes(document.documentBlocks);
  file.bytes(image);
  return std::move(file.data);
}

}  // namespace quillmere::engine::psd

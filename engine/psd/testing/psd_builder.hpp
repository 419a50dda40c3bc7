#pragma once

// Builds small PSD/PSB files byte by byte for the reader's tests: each
// test states exactly the bytes it is about.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/psd/byte_writer.hpp"
#include "engine/psd/descriptor_writer.hpp"

namespace quillmere::engine::psd::testing {

// The engine's own writer pieces, under the names the tests use.
using Bytes = ByteWriter;
using psd::descriptor_header;
using psd::descriptor_key;
using psd::tagged_block;

struct Channel {
  std::int16_t id;
  std::vector<std::uint8_t> data;  // compression code included
};

struct LayerSpec {
  std::int32_t top = 0, left = 0, bottom = 0, right = 0;
  std::string blendKey = "norm";
  std::uint8_t opacity = 255, clipping = 0, flags = 0;
  std::string name = "Layer";
  std::vector<Channel> channels;
  std::vector<std::uint8_t> mask;         // the mask data block's content
  std::vector<std::uint8_t> extraBlocks;  // tagged blocks after the name
};

struct FileSpec {
  bool psb = false;
  std::uint16_t channels = 3;
  std::uint32_t width = 4, height = 4;
  std::uint16_t depth = 8, mode = 3;
  std::vector<std::uint8_t> colorModeData;
  std::vector<std::uint8_t> resources;
  std::vector<LayerSpec> layers;
  bool negativeCount = false;
  std::vector<std::uint8_t> documentBlocks;  // after the global mask info
  std::vector<std::uint8_t> imageData;       // compression code included
};

// A raw channel of the given samples.
inline Channel raw_channel(std::int16_t id, const std::vector<std::uint8_t>& samples) {
  Channel channel{id, std::vector<std::uint8_t>(samples.size() + 2, 0)};  // compression 0, then the samples
  std::copy(samples.begin(), samples.end(), channel.data.begin() + 2);
  return channel;
}

inline std::vector<std::uint8_t> build_psd(const FileSpec& file_spec) {
  Bytes file;
  file.text("8BPS")
      .u16(file_spec.psb ? 2 : 1)
      .u32(0)
      .u16(0)
      .u16(file_spec.channels)
      .u32(file_spec.height)
      .u32(file_spec.width);
  file.u16(file_spec.depth).u16(file_spec.mode);
  file.u32(static_cast<std::uint32_t>(file_spec.colorModeData.size())).bytes(file_spec.colorModeData);
  file.u32(static_cast<std::uint32_t>(file_spec.resources.size())).bytes(file_spec.resources);

  Bytes info;
  if (!file_spec.layers.empty()) {
    const auto count = static_cast<std::int16_t>(file_spec.layers.size());
    info.u16(static_cast<std::uint16_t>(file_spec.negativeCount ? -count : count));
    for (const auto& layer : file_spec.layers) {
      info.i32(layer.top).i32(layer.left).i32(layer.bottom).i32(layer.right);
      info.u16(static_cast<std::uint32_t>(layer.channels.size()));
      for (const auto& channel : layer.channels) {
        info.u16(static_cast<std::uint16_t>(channel.id));
        if (file_spec.psb)
          info.u64(channel.data.size());
        else
          info.u32(static_cast<std::uint32_t>(channel.data.size()));
      }
      info.text("8BIM").text(layer.blendKey).u8(layer.opacity).u8(layer.clipping).u8(layer.flags).u8(0);
      Bytes extra;
      extra.u32(static_cast<std::uint32_t>(layer.mask.size())).bytes(layer.mask);
      extra.u32(0);  // blending ranges
      extra.u8(static_cast<std::uint32_t>(layer.name.size())).text(layer.name);
      for (std::size_t name_bytes = layer.name.size() + 1; name_bytes % 4 != 0; ++name_bytes) extra.u8(0);
      extra.bytes(layer.extraBlocks);
      info.u32(static_cast<std::uint32_t>(extra.size())).bytes(extra.data);
    }
    for (const auto& layer : file_spec.layers)
      for (const auto& channel : layer.channels) info.bytes(channel.data);
    if (info.size() % 2) info.u8(0);
  }
  Bytes section;
  section.block(info, file_spec.psb);
  section.u32(0);  // global layer mask info
  section.bytes(file_spec.documentBlocks);
  file.block(section, file_spec.psb);
  file.bytes(file_spec.imageData);
  return file.data;
}

}  // namespace quillmere::engine::psd::testing

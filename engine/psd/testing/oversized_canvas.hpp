#pragma once

// A template whose header claims a canvas far larger than anything in it, as
// a hostile file does: a 16 × 16 background in the top-left corner and an
// 8 × 8 smart object on it, on a width × height canvas (a PSD allows 30000 a
// side). A few kilobytes whatever the canvas, and usable: the scan finds its
// placement. Its merged image is raw and has none of its samples in the
// file.

#include <cstdint>
#include <vector>

#include "engine/codec/png_codec.hpp"
#include "engine/psd/testing/mockup_template_builder.hpp"

namespace quillmere::engine::psd::testing {

inline std::vector<std::uint8_t> oversized_canvas_template(std::uint32_t width, std::uint32_t height) {
  TemplateLayer background;
  background.name = "Background";
  background.pixels = {0, 0, 16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 200)};

  Raster8 placeholder;
  placeholder.width = placeholder.height = 8;
  placeholder.data.assign(8 * 8 * 4, 255);
  SmartObjectContent content;
  content.id = "5b7e2c1a-0d4f-4e8b-9a63-2f1c8d7e6b50";
  content.file_name = u"Design.png";
  content.file_bytes = encode_png(placeholder);
  content.width = content.height = 8;
  content.transform = {4, 4, 12, 4, 12, 12, 4, 12};
  content.quad = content.transform;
  TemplateLayer design;
  design.name = "Design";
  design.pixels = {4, 4, 8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 255)};
  design.smart_object = std::move(content);

  MockupTemplate mockup;
  mockup.width = width;
  mockup.height = height;
  mockup.layers = {std::move(background), std::move(design)};
  std::vector<std::uint8_t> file = build_mockup_template(mockup);
  file.insert(file.end(), {0, 0});  // the merged image: raw, nothing after the code
  return file;
}

}  // namespace quillmere::engine::psd::testing

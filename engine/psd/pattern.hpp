#pragma once

// A pattern of the document's pattern blocks ("Patt", "Pat2", "Pat3"),
// which pattern overlays and pattern strokes name by id.

#include <cstdint>
#include <string>

#include "engine/pixel_memory.hpp"

namespace quillmere::engine::psd {

struct Pattern {
  std::string id;  // the unique id effects name it by
  std::string name;
  std::uint32_t width = 0, height = 0;
  PixelBytes pixels;  // RGBA, 8 bits, straight alpha, rows top to bottom
};

}  // namespace quillmere::engine::psd

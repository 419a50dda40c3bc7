#pragma once

// Writes a layered 8-bit RGB PSD (version 1) from pixels the caller
// already has: the header, the image resources as given, every layer with
// its transparency and colour channels PackBits-compressed, the
// document-level tagged blocks, and the merged image, PackBits-compressed
// too. No thumbnail is written.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/parallel/executor.hpp"
#include "engine/raster8.hpp"

namespace quillmere::engine::psd {

// The largest side a PSD (not PSB) may have.
inline constexpr std::uint32_t kPsdMaxSide = 30000;

// A layer's rectangle in document pixels.
struct LayerRect {
  int left = 0, top = 0, width = 0, height = 0;
};

struct LayerToWrite {
  std::string name;   // UTF-8: the Pascal name (at most 255 bytes) and "luni"
  RasterView pixels;  // straight RGBA at (left, top) in document pixels
  // The layer's rectangle when it is larger than its pixels (which must lie
  // inside it): transparent around them, without a raster of its size.
  std::optional<LayerRect> rect;
  std::string blendKey = "norm";
  std::uint8_t opacity = 255;
  std::vector<std::uint8_t> blocks;  // tagged blocks written after "luni"
};

// A layer with its channels already packed, so its pixels can go before
// the file is written (one layer's raster alive at a time).
struct PackedLayer {
  std::string name;
  LayerRect rect;
  std::string blendKey;
  std::uint8_t opacity = 255;
  std::vector<std::uint8_t> blocks;
  std::array<std::vector<std::uint8_t>, 4> channels;  // transparency, red, green, blue
};
PackedLayer pack_layer(const LayerToWrite& layer, const Executor& executor = {});

struct DocumentToWrite {
  std::uint32_t width = 0, height = 0;
  // The merged image, width × height straight RGBA. With `transparency` the
  // file gets a fourth channel, the layer count is written negative (the
  // merged alpha is transparency) and the merged colours are matted
  // against white, as readers un-matte them.
  RasterView merged;
  bool transparency = false;
  std::vector<std::uint8_t> resources;       // image resource blocks, in order
  std::vector<PackedLayer> layers;           // bottom first
  std::vector<std::uint8_t> documentBlocks;  // after the global layer mask info
};

// The file. Throws EngineError "Document size is too large (max is
// 30000x30000, use PSB format instead)" past 30000 pixels on a side (or
// a layer section past 4 GiB, or more than 32767 layers), "PSD width must
// be greater than 0" / "PSD height must be greater than 0", and "Background
// image data must match PSD dimensions" for a merged image of another size.
std::vector<std::uint8_t> write_psd(const DocumentToWrite& document, const Executor& executor = {});

// True when any pixel's alpha is below 255.
bool has_transparency(const RasterView& pixels);

}  // namespace quillmere::engine::psd

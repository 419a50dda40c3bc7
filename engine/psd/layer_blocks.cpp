// The additional-information blocks of a layer record that the model uses;
// fills, adjustments and effects are decoded in their own files.
#include <algorithm>
#include <cmath>

#include "engine/psd/reader.hpp"
#include "engine/psd/reader_internal.hpp"

namespace quillmere::engine::psd::detail {
namespace {

// The points of every knot, in document pixels (the file stores them as
// fixed-point fractions of the document, y first).
VectorMask vector_mask(ReadContext& context, ByteReader& block) {
  const std::uint32_t version = block.u32();
  if (version != 3) throw EngineError("Invalid vmsk version");
  block.u32();  // flags: inverted, unlinked, disabled
  VectorMask mask;
  bool in_path = false;  // knots before the first path record belong to none
  const double width = context.document.width, height = context.document.height;
  while (block.remaining() >= 26) {
    const std::size_t start = block.offset();
    const std::uint16_t selector = block.u16();
    switch (selector) {
      case 0:
      case 3:  // closed or open path
        in_path = true;
        break;
      case 1:
      case 2:
      case 4:
      case 5:  // a knot: its control point before, anchor, control point after
        for (int p = 0; p < 3; ++p) {
          const double y = block.i32() / 16777216.0 * height;
          const double x = block.i32() / 16777216.0 * width;
          if (in_path) mask.points.push_back({x, y});
        }
        break;
      case 6:
      case 7:
      case 8:  // path fill rule, clipboard, initial fill rule
        break;
      default:
        throw EngineError("Invalid vmsk section");
    }
    block.seek(start + 26);
  }
  return mask;
}

// An artboard's background: white (1), black (2), transparent (3, none) or
// its own colour (4), over its rectangle.
std::optional<ArtboardBackground> artboard_background(const Json& descriptor) {
  const int type =
      static_cast<int>(descriptor_number(descriptor_field(descriptor, "artboardBackgroundType")).value_or(1));
  const Json* rect = descriptor_field(descriptor, "artboardRect");
  if (type == 3 || !rect) return std::nullopt;
  const auto edge = [rect](const char* key) {
    return static_cast<std::int32_t>(std::lround(descriptor_number(descriptor_field(*rect, key)).value_or(0)));
  };
  ArtboardBackground background{edge("Top "), edge("Left"), edge("Btom"), edge("Rght"), {255, 255, 255}};
  if (type == 2) background.color = {0, 0, 0};
  if (type == 4) {
    const Json* color = descriptor_field(descriptor, "Clr ");
    const auto component = [color](const char* key) {
      const double value = descriptor_number(color ? descriptor_field(*color, key) : nullptr).value_or(0);
      return static_cast<std::uint8_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
    };
    background.color = {component("Rd  "), component("Grn "), component("Bl  ")};
  }
  return background;
}

}  // namespace

Json read_versioned_descriptor(ByteReader& block) {
  const std::uint32_t version = block.u32();
  if (version != 16) throw EngineError("Invalid descriptor version: " + std::to_string(version));
  return read_descriptor(block);
}

void read_layer_block(ReadContext& context, const std::string& key, ByteReader& block, Layer& layer) {
  if (key == "luni") {
    layer.name = read_unicode_string(block);
  } else if (key == "lsct" || key == "lsdk") {
    layer.sectionType = static_cast<int>(block.u32());
    if (block.remaining() >= 8 && block.signature() == "8BIM")
      layer.sectionBlendMode = blend_mode_from_key(block.signature());
  } else if (key == "clbl") {
    layer.blendClippedAsGroup = block.u8() != 0;
  } else if (key == "infx") {
    layer.blendInteriorEffects = block.u8() != 0;
  } else if (key == "artb" || key == "artd" || key == "abdd") {
    layer.artboardBackground = artboard_background(read_versioned_descriptor(block));
  } else if (key == "iOpa") {
    layer.fillOpacity = block.u8() / 255.0;
  } else if (key == "lfx2" || key == "lmfx" || key == "lfxs") {
    layer.effects = read_effects(block, context.globalLightAngle);
  } else if (key == "lrFX") {
    if (!layer.effects) layer.effects = read_old_effects(block);
  } else if (key == "vmsk" || key == "vsms") {
    layer.vectorMask = vector_mask(context, block);
  } else if (key == "SoCo" || key == "GdFl" || key == "PtFl") {
    layer.vectorFill = read_fill(key, block);
  } else if (key == "vscg") {
    const std::string content = block.signature();
    layer.vectorFill = read_fill(content, block);
  } else if (is_adjustment_key(key)) {
    layer.adjustment = read_adjustment(key, block);
  } else if (key == "TySh") {
    layer.text = true;
  } else if (key == "SoLd" || key == "SoLE") {
    read_smart_object_block(block, layer);
  } else if (key == "PlLd") {
    read_placed_layer_block(block, layer);
  }
}

}  // namespace quillmere::engine::psd::detail

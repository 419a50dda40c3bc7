// The additional-information blocks of a layer record that the model uses;
// fills, adjustments and effects are decoded in their own files.
#include <algorithm>
#include <cmath>

#include "engine/psd/reader.hpp"
#include "engine/psd/reader_internal.hpp"

namespace quillmere::engine::psd::detail {
namespace {

// The subpaths, knots and flags of a vector mask. Points are stored as
// fixed-point fractions of the document, y first; they are read into
// document pixels. Records are 26 bytes each, so the knots a block can hold
// are bounded by its length, whatever its subpath records claim.
VectorMask vector_mask(ReadContext& context, ByteReader& block) {
  const std::uint32_t version = block.u32();
  if (version != 3) throw EngineError("Invalid vmsk version");
  const std::uint32_t flags = block.u32();
  VectorMask mask;
  mask.inverted = (flags & 1) != 0;
  mask.disabled = (flags & 4) != 0;
  const double width = context.document.width, height = context.document.height;
  const auto point = [&] {
    const double y = block.i32() / 16777216.0 * height;
    const double x = block.i32() / 16777216.0 * width;
    return Point{x, y};
  };
  while (block.remaining() >= 26) {
    const std::size_t start = block.offset();
    const std::uint16_t selector = block.u16();
    switch (selector) {
      case 0:
      case 3: {  // a closed or open subpath: its knot count, then how it combines
        block.u16();
        const std::int16_t operation = static_cast<std::int16_t>(block.u16());
        Subpath subpath;
        subpath.closed = selector == 0;
        subpath.operation =
            operation >= 0 && operation <= 3 ? std::optional(static_cast<PathOperation>(operation)) : std::nullopt;
        mask.subpaths.push_back(std::move(subpath));
        break;
      }
      case 1:
      case 2:
      case 4:
      case 5: {  // a knot: its control point before, anchor, control point after
        PathKnot knot;
        knot.before = point();
        knot.anchor = point();
        knot.after = point();
        // Knots before the first subpath record belong to none.
        if (!mask.subpaths.empty()) {
          mask.subpaths.back().knots.push_back(knot);
          mask.points.insert(mask.points.end(), {knot.before, knot.anchor, knot.after});
        }
        break;
      }
      case 8:  // the initial fill rule
        mask.revealsAll = block.u16() == 1;
        break;
      case 6:
      case 7:  // path fill rule, clipboard
        break;
      default:
        throw EngineError("Invalid vmsk section");
    }
    block.seek(start + 26);
  }
  return mask;
}

// An artboard's rectangle, rounded to whole pixels; none without one.
std::optional<std::array<std::int32_t, 4>> artboard_rect(const Json& descriptor) {
  const Json* rect = descriptor_field(descriptor, "artboardRect");
  if (!rect) return std::nullopt;
  const auto edge = [rect](const char* key) -> std::optional<std::int32_t> {
    const auto value = descriptor_number(descriptor_field(*rect, key));
    if (!value || !std::isfinite(*value) || std::abs(*value) > 1e9) return std::nullopt;
    return static_cast<std::int32_t>(std::lround(*value));
  };
  const auto top = edge("Top "), left = edge("Left"), bottom = edge("Btom"), right = edge("Rght");
  if (!top || !left || !bottom || !right || *bottom <= *top || *right <= *left) return std::nullopt;
  return std::array<std::int32_t, 4>{*top, *left, *bottom, *right};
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

// The editor's widest vector stroke is far below this; wider ones are
// clamped, as are longer dash lists (the editor writes at most six entries).
constexpr double kMaxStrokeWidth = 30000;
constexpr std::size_t kMaxDashes = 64;

// A length in pixels: points ("#Pnt") at the stroke's resolution.
double stroke_length(const Json* value, double resolution, double fallback) {
  const auto number = descriptor_number(value);
  if (!number || !std::isfinite(*number)) return fallback;
  const bool points = value->is_object() && value->value("units", std::string()) == "#Pnt";
  return points ? *number * resolution / 72 : *number;
}

VectorStroke vector_stroke(const Json& descriptor) {
  const auto flag = [&descriptor](const char* key) {
    const Json* value = descriptor_field(descriptor, key);
    return !value || !value->is_boolean() || value->get<bool>();
  };
  const auto choice = [&descriptor](const char* key, std::initializer_list<const char*> names, int fallback) {
    const auto name = descriptor_enum(descriptor_field(descriptor, key));
    int index = 0;
    for (const char* candidate : names) {
      if (name && *name == candidate) return index;
      ++index;
    }
    return fallback;
  };
  VectorStroke stroke;
  stroke.strokeEnabled = flag("strokeEnabled");
  stroke.fillEnabled = flag("fillEnabled");
  const double resolution =
      std::clamp(descriptor_number(descriptor_field(descriptor, "strokeStyleResolution")).value_or(72), 1.0, 100000.0);
  stroke.width = std::clamp(stroke_length(descriptor_field(descriptor, "strokeStyleLineWidth"), resolution, 1), 0.0,
                            kMaxStrokeWidth);
  stroke.alignment = static_cast<StrokeAlignment>(choice(
      "strokeStyleLineAlignment", {"strokeStyleAlignInside", "strokeStyleAlignCenter", "strokeStyleAlignOutside"}, 0));
  stroke.cap = static_cast<StrokeCap>(
      choice("strokeStyleLineCapType", {"strokeStyleButtCap", "strokeStyleRoundCap", "strokeStyleSquareCap"}, 0));
  stroke.join = static_cast<StrokeJoin>(
      choice("strokeStyleLineJoinType", {"strokeStyleMiterJoin", "strokeStyleRoundJoin", "strokeStyleBevelJoin"}, 0));
  const double miter = descriptor_number(descriptor_field(descriptor, "strokeStyleMiterLimit")).value_or(100);
  stroke.miterLimit = std::isfinite(miter) ? std::clamp(miter, 1.0, 1000.0) : 100;
  // A solid stroke has an empty list.
  if (const Json* dashes = descriptor_field(descriptor, "strokeStyleLineDashSet"); dashes && dashes->is_array()) {
    for (const Json& entry : *dashes) {
      if (stroke.dashes.size() == kMaxDashes) break;
      const double length = descriptor_number(&entry).value_or(0);
      stroke.dashes.push_back(std::isfinite(length) ? std::clamp(length, 0.0, 1e6) : 0);
    }
  }
  const double offset = descriptor_number(descriptor_field(descriptor, "strokeStyleLineDashOffset")).value_or(0);
  stroke.dashOffset = std::isfinite(offset) ? std::clamp(offset, -1e6, 1e6) : 0;
  const double opacity = descriptor_number(descriptor_field(descriptor, "strokeStyleOpacity")).value_or(100);
  stroke.opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 100.0) / 100 : 1;
  if (const auto mode = descriptor_enum(descriptor_field(descriptor, "strokeStyleBlendMode")))
    stroke.blendMode = descriptor_blend_mode(*mode).value_or(BlendMode::Normal);
  if (const Json* content = descriptor_field(descriptor, "strokeStyleContent"); content && content->is_object()) {
    if (descriptor_field(*content, "Grad")) {
      if (auto gradient = descriptor_gradient(*content))
        stroke.content = *gradient;
      else
        stroke.content = NoiseGradientFill{};
    } else if (descriptor_field(*content, "Ptrn")) {
      stroke.content = PatternFill{};
    } else {
      stroke.content = SolidColorFill{descriptor_color(descriptor_field(*content, "Clr "))};
    }
  }
  return stroke;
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
  } else if (key == "knko") {
    layer.knockout = block.u8();
  } else if (key == "brst") {
    // One channel number a restricted channel; numbers past the colour
    // channels mean nothing here.
    while (block.remaining() >= 4) {
      const std::uint32_t channel = block.u32();
      if (channel < 8) layer.restrictedChannels |= static_cast<std::uint8_t>(1u << channel);
    }
  } else if (key == "infx") {
    layer.blendInteriorEffects = block.u8() != 0;
  } else if (key == "artb" || key == "artd" || key == "abdd") {
    const Json descriptor = read_versioned_descriptor(block);
    layer.artboardBackground = artboard_background(descriptor);
    layer.artboardRect = artboard_rect(descriptor);
  } else if (key == "iOpa") {
    layer.fillOpacity = block.u8() / 255.0;
  } else if (key == "lfx2" || key == "lmfx" || key == "lfxs") {
    layer.effects = read_effects(block, context.globalLightAngle, context.globalLightAltitude);
  } else if (key == "fxrp" && block.remaining() >= 16) {
    Point point;
    point.x = block.f64();
    point.y = block.f64();
    // Far beyond any document, a point means nothing more than the far
    // edge; clamped, a damaged one cannot overflow the tiling arithmetic.
    constexpr double kFar = 1e7;
    if (std::isfinite(point.x) && std::isfinite(point.y))
      layer.effectsReferencePoint = Point{std::clamp(point.x, -kFar, kFar), std::clamp(point.y, -kFar, kFar)};
  } else if (key == "lrFX") {
    if (!layer.effects) layer.effects = read_old_effects(block);
  } else if (key == "vmsk" || key == "vsms") {
    layer.vectorMask = vector_mask(context, block);
  } else if (key == "vstk") {
    layer.vectorStroke = vector_stroke(read_versioned_descriptor(block));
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

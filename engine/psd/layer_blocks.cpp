// The additional-information blocks of a layer record that the model uses.
#include <cmath>
#include <map>

#include "engine/psd/reader.hpp"
#include "engine/psd/reader_internal.hpp"

namespace quillmere::engine::psd::detail {
namespace {

Json read_versioned_descriptor(ByteReader& block) {
  const std::uint32_t version = block.u32();
  if (version != 16) throw EngineError("Invalid descriptor version: " + std::to_string(version));
  return read_descriptor(block);
}

Json colour_of(const Json* descriptor) {
  Json colour = Json::object();
  colour["r"] = descriptor_number(descriptor ? descriptor_field(*descriptor, "Rd  ") : nullptr).value_or(0);
  colour["g"] = descriptor_number(descriptor ? descriptor_field(*descriptor, "Grn ") : nullptr).value_or(0);
  colour["b"] = descriptor_number(descriptor ? descriptor_field(*descriptor, "Bl  ") : nullptr).value_or(0);
  return colour;
}

// Effects from the descriptor of "lfx2" / "lmfx".
Json effects_from_descriptor(const Json& descriptor) {
  static const std::pair<const char*, const char*> kKinds[] = {
      {"DrSh", "dropShadow"},    {"IrSh", "innerShadow"},       {"OrGl", "outerGlow"},
      {"IrGl", "innerGlow"},     {"ebbl", "bevel"},             {"SoFi", "solidFill"},
      {"ChFX", "satin"},         {"FrFX", "stroke"},            {"GrFl", "gradientOverlay"},
      {"patternFill", "patternOverlay"}, {"dropShadowMulti", "dropShadow"}, {"innerShadowMulti", "innerShadow"},
      {"solidFillMulti", "solidFill"},   {"gradientFillMulti", "gradientOverlay"}, {"frameFXMulti", "stroke"},
  };
  Json effects = Json::object();
  const Json* master = descriptor_field(descriptor, "masterFXSwitch");
  effects["disabled"] = master && master->is_boolean() ? !master->get<bool>() : false;
  const auto record = [](const Json& item) {
    Json entry = Json::object();
    const Json* enabled = descriptor_field(item, "enab");
    entry["enabled"] = enabled && enabled->is_boolean() ? enabled->get<bool>() : true;
    return entry;
  };
  for (const auto& [key, kind] : kKinds) {
    const Json* value = descriptor_field(descriptor, key);
    if (!value) continue;
    if (value->is_array()) {
      Json list = Json::array();
      for (const auto& item : *value) list.push_back(record(item));
      effects[kind] = std::move(list);
    } else {
      effects[kind] = record(*value);
    }
  }
  return effects;
}

// The old "lrFX" block: effect kinds and their enabled bytes.
Json effects_from_old_block(ByteReader& block) {
  Json effects = Json::object();
  effects["disabled"] = false;
  block.u16();  // version
  const std::uint16_t count = block.u16();
  for (std::uint16_t i = 0; i < count && block.remaining() >= 12; ++i) {
    block.signature();
    const std::string key = block.signature();
    const std::uint32_t size = block.u32();
    const std::size_t start = block.offset();
    bool enabled = true;
    // The enabled byte's position by effect layout.
    std::size_t at = 0;
    if (key == "dsdw" || key == "isdw") at = 4 + 16 + 10 + 8;
    else if (key == "oglw" || key == "iglw") at = 4 + 8 + 10 + 8;
    else if (key == "bevl") at = 4 + 12 + 16 + 20 + 3;
    else if (key == "sofi") at = 4 + 8 + 10 + 1;
    if (key == "cmnS") {
      block.u32();
      effects["disabled"] = block.u8() == 0;
    } else if (at > 0 && at < size) {
      block.seek(start + at);
      enabled = block.u8() != 0;
    }
    static const std::map<std::string, std::string> kNames = {{"dsdw", "dropShadow"}, {"isdw", "innerShadow"},
                                                                {"oglw", "outerGlow"},  {"iglw", "innerGlow"},
                                                                {"bevl", "bevel"},      {"sofi", "solidFill"}};
    if (const auto name = kNames.find(key); name != kNames.end()) effects[name->second] = Json{{"enabled", enabled}};
    block.seek(start);
    block.skip(size);
  }
  return effects;
}

Json vector_mask(ReadContext& context, ByteReader& block) {
  const std::uint32_t version = block.u32();
  if (version != 3) throw EngineError("Invalid vmsk version");
  const std::uint32_t flags = block.u32();
  Json mask = Json::object();
  mask["invert"] = (flags & 1) != 0;
  mask["notLink"] = (flags & 2) != 0;
  mask["disable"] = (flags & 4) != 0;
  Json paths = Json::array();
  Json* current = nullptr;
  std::optional<int> fill_rule;
  const double width = context.document.width, height = context.document.height;
  while (block.remaining() >= 26) {
    const std::size_t start = block.offset();
    const std::uint16_t selector = block.u16();
    switch (selector) {
      case 0:
      case 3: {
        block.u16();  // knot count
        const std::int16_t operation = block.i16();
        Json path = Json::object();
        path["open"] = selector == 3;
        if (fill_rule) path["fillRule"] = *fill_rule;
        if (operation >= 0) path["operation"] = operation;
        path["knots"] = Json::array();
        paths.push_back(std::move(path));
        current = &paths.back();
        break;
      }
      case 1:
      case 2:
      case 4:
      case 5: {
        Json points = Json::array();
        for (int p = 0; p < 3; ++p) {
          const double y = block.i32() / 16777216.0 * height;
          const double x = block.i32() / 16777216.0 * width;
          points.push_back(x);
          points.push_back(y);
        }
        if (current) (*current)["knots"].push_back(Json{{"points", std::move(points)}});
        break;
      }
      case 6:
      case 7:
        break;
      case 8:
        fill_rule = block.u16();
        break;
      default:
        throw EngineError("Invalid vmsk section");
    }
    block.seek(start + 26);
  }
  mask["paths"] = std::move(paths);
  return mask;
}

Json gradient_fill(const Json& descriptor) {
  Json fill = Json::object();
  const Json* gradient = descriptor_field(descriptor, "Grad");
  const auto form = gradient ? descriptor_enum(descriptor_field(*gradient, "GrdF")) : std::nullopt;
  fill["type"] = form && *form == "ClNs" ? "noise" : "solid";
  static const std::map<std::string, std::string> kStyles = {
      {"Lnr ", "linear"}, {"Rdl ", "radial"}, {"Angl", "angle"}, {"Rflc", "reflected"}, {"Dmnd", "diamond"}};
  const auto style = descriptor_enum(descriptor_field(descriptor, "Type"));
  fill["style"] = style && kStyles.count(*style) ? kStyles.at(*style) : "linear";
  fill["angle"] = descriptor_number(descriptor_field(descriptor, "Angl")).value_or(0);
  fill["scale"] = descriptor_number(descriptor_field(descriptor, "Scl ")).value_or(100) / 100.0;
  const Json* reverse = descriptor_field(descriptor, "Rvrs");
  fill["reverse"] = reverse && reverse->is_boolean() && reverse->get<bool>();
  const Json* offset = descriptor_field(descriptor, "Ofst");
  fill["offset"] = {{"x", descriptor_number(offset ? descriptor_field(*offset, "Hrzn") : nullptr).value_or(0) / 100.0},
                    {"y", descriptor_number(offset ? descriptor_field(*offset, "Vrtc") : nullptr).value_or(0) / 100.0}};
  const double interpolation = gradient ? descriptor_number(descriptor_field(*gradient, "Intr")).value_or(4096) : 4096;
  const double scale = interpolation > 0 ? interpolation : 4096;
  Json colours = Json::array(), opacities = Json::array();
  if (gradient) {
    if (const Json* stops = descriptor_field(*gradient, "Clrs"); stops && stops->is_array()) {
      for (const auto& stop : *stops) {
        Json entry = Json::object();
        entry["color"] = colour_of(descriptor_field(stop, "Clr "));
        entry["location"] = descriptor_number(descriptor_field(stop, "Lctn")).value_or(0) / scale;
        entry["midpoint"] = descriptor_number(descriptor_field(stop, "Mdpn")).value_or(50) / 100.0;
        colours.push_back(std::move(entry));
      }
    }
    if (const Json* stops = descriptor_field(*gradient, "Trns"); stops && stops->is_array()) {
      for (const auto& stop : *stops) {
        Json entry = Json::object();
        entry["opacity"] = descriptor_number(descriptor_field(stop, "Opct")).value_or(100) / 100.0;
        entry["location"] = descriptor_number(descriptor_field(stop, "Lctn")).value_or(0) / scale;
        entry["midpoint"] = descriptor_number(descriptor_field(stop, "Mdpn")).value_or(50) / 100.0;
        opacities.push_back(std::move(entry));
      }
    }
  }
  fill["colorStops"] = std::move(colours);
  fill["opacityStops"] = std::move(opacities);
  return fill;
}

Json fill_for(const std::string& key, ByteReader& block) {
  if (key == "SoCo") {
    const Json descriptor = read_versioned_descriptor(block);
    return Json{{"type", "color"}, {"color", colour_of(descriptor_field(descriptor, "Clr "))}};
  }
  if (key == "GdFl") return gradient_fill(read_versioned_descriptor(block));
  return Json{{"type", "pattern"}};
}

Json levels(ByteReader& block) {
  const std::uint16_t version = block.u16();
  if (version != 2) throw EngineError("Invalid levl version");
  Json adjustment = Json::object();
  adjustment["type"] = "levels";
  for (const char* name : {"rgb", "red", "green", "blue"}) {
    Json record = Json::object();
    record["shadowInput"] = block.i16();
    record["highlightInput"] = block.i16();
    record["shadowOutput"] = block.i16();
    record["highlightOutput"] = block.i16();
    record["midtoneInput"] = block.i16() / 100.0;
    adjustment[name] = std::move(record);
  }
  return adjustment;
}

const std::map<std::string, std::string>& adjustment_names() {
  static const std::map<std::string, std::string> kNames = {
      {"brit", "brightness/contrast"}, {"CgEd", "brightness/contrast"}, {"levl", "levels"},
      {"curv", "curves"},              {"expA", "exposure"},            {"vibA", "vibrance"},
      {"hue2", "hue/saturation"},      {"blnc", "color balance"},       {"blwh", "black & white"},
      {"phfl", "photo filter"},        {"mixr", "channel mixer"},       {"clrL", "color lookup"},
      {"nvrt", "invert"},              {"post", "posterize"},           {"thrs", "threshold"},
      {"grdm", "gradient map"},        {"selc", "selective color"}};
  return kNames;
}

}  // namespace

void read_layer_block(ReadContext& context, const std::string& key, ByteReader& block, Layer& layer) {
  if (key == "luni") {
    layer.name = read_unicode_string(block);
  } else if (key == "lsct" || key == "lsdk") {
    layer.sectionType = static_cast<int>(block.u32());
    if (block.remaining() >= 8 && block.signature() == "8BIM") layer.sectionBlendMode = blend_mode_from_key(block.signature());
  } else if (key == "iOpa") {
    layer.fillOpacity = block.u8() / 255.0;
  } else if (key == "lyid") {
    layer.id = block.u32();
  } else if (key == "lfx2" || key == "lmfx" || key == "lfxs") {
    block.u32();  // object effects version
    layer.effects = effects_from_descriptor(read_versioned_descriptor(block));
  } else if (key == "lrFX") {
    if (!layer.effects) layer.effects = effects_from_old_block(block);
  } else if (key == "vmsk" || key == "vsms") {
    layer.vectorMask = vector_mask(context, block);
  } else if (key == "SoCo" || key == "GdFl" || key == "PtFl") {
    layer.vectorFill = fill_for(key, block);
  } else if (key == "vscg") {
    const std::string content = block.signature();
    layer.vectorFill = fill_for(content, block);
  } else if (key == "brit") {
    Json adjustment = Json::object();
    adjustment["type"] = "brightness/contrast";
    adjustment["brightness"] = block.i16();
    adjustment["contrast"] = block.i16();
    adjustment["meanValue"] = block.i16();
    adjustment["labColorOnly"] = block.u8() != 0;
    adjustment["useLegacy"] = true;
    layer.adjustment = std::move(adjustment);
  } else if (key == "CgEd") {
    const Json descriptor = read_versioned_descriptor(block);
    Json adjustment = Json::object();
    adjustment["type"] = "brightness/contrast";
    adjustment["brightness"] = descriptor_number(descriptor_field(descriptor, "Brgh")).value_or(0);
    adjustment["contrast"] = descriptor_number(descriptor_field(descriptor, "Cntr")).value_or(0);
    adjustment["meanValue"] = descriptor_number(descriptor_field(descriptor, "means")).value_or(127);
    const Json* legacy = descriptor_field(descriptor, "useLegacy");
    adjustment["useLegacy"] = legacy && legacy->is_boolean() && legacy->get<bool>();
    const Json* lab = descriptor_field(descriptor, "Lab ");
    adjustment["labColorOnly"] = lab && lab->is_boolean() && lab->get<bool>();
    const Json* automatic = descriptor_field(descriptor, "Auto");
    adjustment["auto"] = automatic && automatic->is_boolean() && automatic->get<bool>();
    layer.adjustment = std::move(adjustment);
  } else if (key == "levl") {
    layer.adjustment = levels(block);
  } else if (adjustment_names().count(key)) {
    layer.adjustment = Json{{"type", adjustment_names().at(key)}};
  } else if (key == "TySh") {
    layer.text = true;
  } else if (key == "SoLd" || key == "SoLE") {
    read_smart_object_block(block, layer);
  } else if (key == "PlLd") {
    read_placed_layer_block(block, layer);
  }
}

}  // namespace quillmere::engine::psd::detail

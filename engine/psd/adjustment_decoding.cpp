// Adjustment layer blocks, decoded into the typed adjustment: Levels and
// Brightness/Contrast with their settings, every other kind by name.
#include <map>

#include "engine/psd/reader_internal.hpp"

namespace quillmere::engine::psd::detail {
namespace {

const std::map<std::string, std::string>& other_adjustment_names() {
  static const std::map<std::string, std::string> kNames = {
      {"expA", "exposure"},      {"vibA", "vibrance"},     {"hue2", "hue/saturation"}, {"blnc", "color balance"},
      {"blwh", "black & white"}, {"phfl", "photo filter"}, {"mixr", "channel mixer"},  {"clrL", "color lookup"},
      {"thrs", "threshold"},     {"grdm", "gradient map"}, {"selc", "selective color"}};
  return kNames;
}

bool boolean(const Json* value) {
  return value && value->is_boolean() && value->get<bool>();
}

// "levl": a version, then 29 records (composite, red, green, blue, …) of
// which the first four are used.
LevelsAdjustment levels(ByteReader& block) {
  const std::uint16_t version = block.u16();
  if (version != 2) throw EngineError("Invalid levl version");
  LevelsAdjustment adjustment;
  for (LevelsRecord* record : {&adjustment.rgb, &adjustment.red, &adjustment.green, &adjustment.blue}) {
    record->shadowInput = block.i16();
    record->highlightInput = block.i16();
    record->shadowOutput = block.i16();
    record->highlightOutput = block.i16();
    record->midtoneInput = block.i16() / 100.0;
  }
  return adjustment;
}

// "brit": the legacy settings as plain numbers.
BrightnessContrastAdjustment legacy_brightness_contrast(ByteReader& block) {
  BrightnessContrastAdjustment adjustment;
  adjustment.brightness = block.i16();
  adjustment.contrast = block.i16();
  block.i16();  // mean value
  adjustment.labColorOnly = block.u8() != 0;
  adjustment.useLegacy = true;
  return adjustment;
}

// "CgEd": a descriptor.
BrightnessContrastAdjustment brightness_contrast(ByteReader& block) {
  const Json descriptor = read_versioned_descriptor(block);
  BrightnessContrastAdjustment adjustment;
  adjustment.brightness = descriptor_number(descriptor_field(descriptor, "Brgh")).value_or(0);
  adjustment.contrast = descriptor_number(descriptor_field(descriptor, "Cntr")).value_or(0);
  adjustment.useLegacy = boolean(descriptor_field(descriptor, "useLegacy"));
  adjustment.labColorOnly = boolean(descriptor_field(descriptor, "Lab "));
  return adjustment;
}

// "post": the number of levels, then two bytes of padding.
PosterizeAdjustment posterize(ByteReader& block) {
  const int levels = block.u16();
  if (levels < 2 || levels > 255) throw EngineError("Invalid post levels " + std::to_string(levels));
  return PosterizeAdjustment{levels};
}

// "curv": a byte saying points (0) or drawn values (1), a version, a bit
// per channel present (0 the composite, then red, green, blue; later bits
// belong to other channels and are read past), then each present curve:
// 2..19 points (output, input) on 0..255, or 256 values.
CurvesAdjustment curves(ByteReader& block) {
  const std::uint8_t drawn = block.u8();
  if (drawn > 1) throw EngineError("Invalid curv type");
  const std::uint16_t version = block.u16();
  if (version != 1 && version != 4) throw EngineError("Invalid curv version");
  const std::uint32_t present = block.u32();
  CurvesAdjustment adjustment;
  CurvesChannel* channels[4] = {&adjustment.composite, &adjustment.red, &adjustment.green, &adjustment.blue};
  for (std::uint32_t bit = 0; bit < 32; ++bit) {
    if (!(present & (1u << bit))) continue;
    CurvesChannel channel;
    if (drawn) {
      std::array<std::uint8_t, 256> values{};
      for (auto& value : values) value = block.u8();
      channel.values = values;
    } else {
      const std::uint16_t count = block.u16();
      if (count < 2 || count > 19) throw EngineError("Invalid curv point count");
      for (std::uint16_t i = 0; i < count; ++i) {
        const int output = block.i16(), input = block.i16();
        if (output < 0 || output > 255 || input < 0 || input > 255) throw EngineError("Invalid curv point");
        if (!channel.points.empty() && input <= channel.points.back().first) throw EngineError("Invalid curv point");
        channel.points.emplace_back(input, output);
      }
    }
    if (bit < 4) *channels[bit] = std::move(channel);
  }
  return adjustment;
}

}  // namespace

bool is_adjustment_key(const std::string& key) {
  return key == "levl" || key == "brit" || key == "CgEd" || key == "nvrt" || key == "post" || key == "curv" ||
         other_adjustment_names().count(key);
}

Adjustment read_adjustment(const std::string& key, ByteReader& block) {
  if (key == "levl") return levels(block);
  if (key == "brit") return legacy_brightness_contrast(block);
  if (key == "CgEd") return brightness_contrast(block);
  if (key == "nvrt") return InvertAdjustment{};
  if (key == "post") return posterize(block);
  if (key == "curv") return curves(block);
  return OtherAdjustment{other_adjustment_names().at(key)};
}

}  // namespace quillmere::engine::psd::detail

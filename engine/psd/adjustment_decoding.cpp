// Adjustment layer blocks, decoded into the typed adjustment: Levels and
// Brightness/Contrast with their settings, every other kind by name.
#include <map>

#include "engine/psd/reader_internal.hpp"

namespace quillmere::engine::psd::detail {
namespace {

const std::map<std::string, std::string>& other_adjustment_names() {
  static const std::map<std::string, std::string> kNames = {
      {"curv", "curves"},        {"expA", "exposure"},       {"vibA", "vibrance"},     {"hue2", "hue/saturation"},
      {"blnc", "color balance"}, {"blwh", "black & white"},  {"phfl", "photo filter"}, {"mixr", "channel mixer"},
      {"clrL", "color lookup"},  {"nvrt", "invert"},         {"post", "posterize"},    {"thrs", "threshold"},
      {"grdm", "gradient map"},  {"selc", "selective color"}};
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

}  // namespace

bool is_adjustment_key(const std::string& key) {
  return key == "levl" || key == "brit" || key == "CgEd" || other_adjustment_names().count(key);
}

Adjustment read_adjustment(const std::string& key, ByteReader& block) {
  if (key == "levl") return levels(block);
  if (key == "brit") return legacy_brightness_contrast(block);
  if (key == "CgEd") return brightness_contrast(block);
  return OtherAdjustment{other_adjustment_names().at(key)};
}

}  // namespace quillmere::engine::psd::detail

// Layer effect blocks: which kinds a layer carries and whether they are on.
#include <map>

#include "engine/psd/reader_internal.hpp"

namespace quillmere::engine::psd::detail {
namespace {

// An effect instance is on unless its "enab" says otherwise.
bool instance_enabled(const Json& instance) {
  const Json* enabled = descriptor_field(instance, "enab");
  return enabled && enabled->is_boolean() ? enabled->get<bool>() : true;
}

}  // namespace

LayerEffects read_effects(ByteReader& block) {
  // Later keys of a kind replace earlier ones (the "…Multi" lists come
  // after the single records).
  static const std::pair<const char*, EffectKind> kKeys[] = {
      {"DrSh", EffectKind::DropShadow},
      {"IrSh", EffectKind::InnerShadow},
      {"OrGl", EffectKind::OuterGlow},
      {"IrGl", EffectKind::InnerGlow},
      {"ebbl", EffectKind::BevelEmboss},
      {"SoFi", EffectKind::ColorOverlay},
      {"ChFX", EffectKind::Satin},
      {"FrFX", EffectKind::Stroke},
      {"GrFl", EffectKind::GradientOverlay},
      {"patternFill", EffectKind::PatternOverlay},
      {"dropShadowMulti", EffectKind::DropShadow},
      {"innerShadowMulti", EffectKind::InnerShadow},
      {"solidFillMulti", EffectKind::ColorOverlay},
      {"gradientFillMulti", EffectKind::GradientOverlay},
      {"frameFXMulti", EffectKind::Stroke},
  };
  block.u32();  // object effects version
  const Json descriptor = read_versioned_descriptor(block);
  LayerEffects effects;
  const Json* master = descriptor_field(descriptor, "masterFXSwitch");
  effects.disabled = master && master->is_boolean() ? !master->get<bool>() : false;
  for (const auto& [key, kind] : kKeys) {
    const Json* value = descriptor_field(descriptor, key);
    if (!value) continue;
    bool on = false;
    if (value->is_array()) {
      for (const auto& instance : *value) on = on || instance_enabled(instance);
    } else {
      on = instance_enabled(*value);
    }
    effects[kind] = on ? EffectState::On : EffectState::Off;
  }
  return effects;
}

LayerEffects read_old_effects(ByteReader& block) {
  static const std::map<std::string, EffectKind> kKinds = {
      {"dsdw", EffectKind::DropShadow}, {"isdw", EffectKind::InnerShadow}, {"oglw", EffectKind::OuterGlow},
      {"iglw", EffectKind::InnerGlow},  {"bevl", EffectKind::BevelEmboss}, {"sofi", EffectKind::ColorOverlay}};
  LayerEffects effects;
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
    if (key == "dsdw" || key == "isdw")
      at = 4 + 16 + 10 + 8;
    else if (key == "oglw" || key == "iglw")
      at = 4 + 8 + 10 + 8;
    else if (key == "bevl")
      at = 4 + 12 + 16 + 20 + 3;
    else if (key == "sofi")
      at = 4 + 8 + 10 + 1;
    if (key == "cmnS") {
      block.u32();
      effects.disabled = block.u8() == 0;
    } else if (at > 0 && at < size) {
      block.seek(start + at);
      enabled = block.u8() != 0;
    }
    if (const auto kind = kKinds.find(key); kind != kKinds.end())
      effects[kind->second] = enabled ? EffectState::On : EffectState::Off;
    block.seek(start);
    block.skip(size);
  }
  return effects;
}

}  // namespace quillmere::engine::psd::detail

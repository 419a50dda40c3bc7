// Layer effect blocks: which kinds a layer carries, whether they are on,
// and each instance of the descriptor blocks as a typed record.
#include <algorithm>
#include <cmath>
#include <map>

#include "engine/psd/reader_internal.hpp"

namespace quillmere::engine::psd::detail {
namespace {

// An effect instance is on unless its "enab" says otherwise.
bool instance_enabled(const Json& instance) {
  const Json* enabled = descriptor_field(instance, "enab");
  return enabled && enabled->is_boolean() ? enabled->get<bool>() : true;
}

// The editor's largest effect size and distance, in pixels.
constexpr double kMaxEffectSize = 250;
constexpr double kMaxEffectDistance = 30000;

// A contour that maps every level to itself: the two corner points only.
bool linear_contour(const Json* contour) {
  const Json* points = contour ? descriptor_field(*contour, "Crv ") : nullptr;
  if (!points) return true;
  if (!points->is_array() || points->size() != 2) return false;
  const auto at = [&](std::size_t i, const char* key) { return number((*points)[i], key, -1, -1, 256); };
  return at(0, "Hrzn") == 0 && at(0, "Vrtc") == 0 && at(1, "Hrzn") == 255 && at(1, "Vrtc") == 255;
}

// A contour's points, inputs rising, or none for the linear one. Points
// past the editor's 256 levels, or not rising, end the list.
std::vector<std::pair<int, int>> contour_points(const Json* contour) {
  std::vector<std::pair<int, int>> points;
  if (linear_contour(contour)) return points;
  const Json* curve = descriptor_field(*contour, "Crv ");
  if (!curve->is_array()) return points;
  for (const Json& point : *curve) {
    const int x = static_cast<int>(std::lround(number(point, "Hrzn", 0, 0, 255)));
    const int y = static_cast<int>(std::lround(number(point, "Vrtc", 0, 0, 255)));
    if (!points.empty() && x <= points.back().first) break;
    points.emplace_back(x, y);
  }
  if (points.size() < 2) points.clear();
  return points;
}

// Bevel and emboss: the highlight is the effect's own mode, colour and
// opacity; the rest is kept here.
void read_bevel(Effect& effect, const Json& instance, double global_light_altitude) {
  if (const auto mode = descriptor_enum(descriptor_field(instance, "hglM")))
    effect.blendMode = descriptor_blend_mode(*mode);
  else
    effect.blendMode = BlendMode::Screen;
  effect.color = descriptor_field(instance, "hglC") ? descriptor_color(descriptor_field(instance, "hglC"))
                                                    : RgbColor{255, 255, 255};
  effect.opacity = number(instance, "hglO", 75, 0, 100) / 100;
  Bevel bevel;
  static const std::pair<const char*, BevelStyle> kStyles[] = {{"OtrB", BevelStyle::OuterBevel},
                                                               {"InrB", BevelStyle::InnerBevel},
                                                               {"Embs", BevelStyle::Emboss},
                                                               {"PlEb", BevelStyle::PillowEmboss},
                                                               {"strokeEmboss", BevelStyle::StrokeEmboss}};
  const auto style = descriptor_enum(descriptor_field(instance, "bvlS"));
  for (const auto& [name, value] : kStyles)
    if (style == name) bevel.style = value;
  const auto technique = descriptor_enum(descriptor_field(instance, "bvlT"));
  if (technique == "PrBL") bevel.technique = BevelTechnique::ChiselHard;
  if (technique == "Slmt") bevel.technique = BevelTechnique::ChiselSoft;
  bevel.depth = number(instance, "srgR", 100, 1, 1000) / 100;
  bevel.up = descriptor_enum(descriptor_field(instance, "bvlD")) != "Out ";
  bevel.soften = number(instance, "Sftn", 0, 0, 16);
  bevel.altitude = effect.useGlobalLight ? global_light_altitude : number(instance, "Lald", 30, 0, 90);
  if (const auto mode = descriptor_enum(descriptor_field(instance, "sdwM")))
    bevel.shadowMode = descriptor_blend_mode(*mode);
  bevel.shadowColor = descriptor_color(descriptor_field(instance, "sdwC"));
  bevel.shadowOpacity = number(instance, "sdwO", 75, 0, 100) / 100;
  bevel.linearGloss = linear_contour(descriptor_field(instance, "TrnS"));
  bevel.contour = flag(instance, "useShape", false);
  bevel.texture = flag(instance, "useTexture", false);
  effect.bevel = bevel;
}

Effect effect_from(EffectKind kind, const Json& instance, double global_light_angle, double global_light_altitude) {
  Effect effect;
  effect.kind = kind;
  effect.enabled = instance_enabled(instance);
  if (const auto mode = descriptor_enum(descriptor_field(instance, "Md  ")))
    effect.blendMode = descriptor_blend_mode(*mode);
  effect.opacity = number(instance, "Opct", 100, 0, 100) / 100;
  effect.color = descriptor_color(descriptor_field(instance, "Clr "));
  effect.useGlobalLight = flag(instance, "uglg", true);
  effect.angle = effect.useGlobalLight && kind != EffectKind::Satin
                     ? global_light_angle
                     : number(instance, "lagl", global_light_angle, -360, 360);
  effect.distance = number(instance, "Dstn", 0, 0, kMaxEffectDistance);
  const char* size_key = kind == EffectKind::Stroke ? "Sz  " : "blur";
  effect.size = number(instance, size_key, 0, 0, kMaxEffectSize);
  effect.spread = number(instance, "Ckmt", 0, 0, 100) / 100;
  effect.range = number(instance, "Inpr", 50, 1, 100) / 100;
  if (kind == EffectKind::DropShadow || kind == EffectKind::InnerShadow || kind == EffectKind::OuterGlow ||
      kind == EffectKind::InnerGlow)
    effect.contour = contour_points(descriptor_field(instance, "TrnS"));
  effect.knocksOut = flag(instance, "layerConceals", true);
  effect.invert = flag(instance, "Invr", false);
  const auto position = descriptor_enum(descriptor_field(instance, "Styl"));
  if (position == "InsF") effect.position = StrokePosition::Inside;
  if (position == "CtrF") effect.position = StrokePosition::Center;
  const auto paint = descriptor_enum(descriptor_field(instance, "PntT"));
  if (paint == "GrFl") effect.paint = StrokePaint::Gradient;
  if (paint == "Ptrn") effect.paint = StrokePaint::Pattern;
  if (descriptor_enum(descriptor_field(instance, "glwS")) == "SrcC") effect.source = GlowSource::Center;
  if (descriptor_field(instance, "Grad")) effect.gradient = descriptor_gradient(instance);
  if (const Json* pattern = descriptor_field(instance, "Ptrn")) {
    if (const Json* id = descriptor_field(*pattern, "Idnt"); id && id->is_string())
      effect.patternId = id->get<std::string>();
    effect.patternScale = number(instance, "Scl ", 100, 1, 1000) / 100;
    // Overlays say "Algn", strokes "Lnkd".
    effect.linkWithLayer = flag(instance, "Algn", flag(instance, "Lnkd", true));
    if (const Json* phase = descriptor_field(instance, "phase")) {
      effect.phaseX = number(*phase, "Hrzn", 0, -30000, 30000);
      effect.phaseY = number(*phase, "Vrtc", 0, -30000, 30000);
    }
  }
  if (kind == EffectKind::BevelEmboss) read_bevel(effect, instance, global_light_altitude);
  return effect;
}

}  // namespace

LayerEffects read_effects(ByteReader& block, double global_light_angle, double global_light_altitude) {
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
  // The descriptor's own "Scl " is the scale the style was last applied
  // with; the sizes are stored already scaled.
  std::array<std::vector<Effect>, kEffectKinds.size()> instances;
  for (const auto& [key, kind] : kKeys) {
    const Json* value = descriptor_field(descriptor, key);
    if (!value) continue;
    auto& of_kind = instances[static_cast<std::size_t>(kind)];
    of_kind.clear();
    if (value->is_array()) {
      for (const auto& instance : *value)
        if (instance.is_object())
          of_kind.push_back(effect_from(kind, instance, global_light_angle, global_light_altitude));
    } else if (value->is_object()) {
      of_kind.push_back(effect_from(kind, *value, global_light_angle, global_light_altitude));
    }
    // A value that is no record at all still counts as on, so that the
    // scan names it rather than passing it over.
    const bool on = (!value->is_array() && !value->is_object()) ||
                    std::any_of(of_kind.begin(), of_kind.end(), [](const Effect& effect) { return effect.enabled; });
    effects[kind] = on ? EffectState::On : EffectState::Off;
  }
  for (auto& of_kind : instances)
    for (auto& effect : of_kind) effects.instances.push_back(std::move(effect));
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

#pragma once

// Which layer effects a layer carries ("lfx2", "lmfx", "lfxs" or the old
// "lrFX"): the renderer draws none of them, so only their kinds and
// switches are kept, for the refusals.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillmere::engine::psd {

// In the order the refusals list them.
enum class EffectKind : std::uint8_t {
  DropShadow,
  InnerShadow,
  OuterGlow,
  InnerGlow,
  BevelEmboss,
  ColorOverlay,
  Satin,
  Stroke,
  GradientOverlay,
  PatternOverlay,
};

struct EffectKindEntry {
  EffectKind kind;
  std::string_view label;  // as the refusals print it
};

inline constexpr std::array<EffectKindEntry, 10> kEffectKinds = {{
    {EffectKind::DropShadow, "drop shadow"},
    {EffectKind::InnerShadow, "inner shadow"},
    {EffectKind::OuterGlow, "outer glow"},
    {EffectKind::InnerGlow, "inner glow"},
    {EffectKind::BevelEmboss, "bevel/emboss"},
    {EffectKind::ColorOverlay, "color overlay"},
    {EffectKind::Satin, "satin"},
    {EffectKind::Stroke, "stroke"},
    {EffectKind::GradientOverlay, "gradient overlay"},
    {EffectKind::PatternOverlay, "pattern overlay"},
}};

constexpr bool effect_table_in_enum_order() {
  for (std::size_t i = 0; i < kEffectKinds.size(); ++i)
    if (static_cast<std::size_t>(kEffectKinds[i].kind) != i) return false;
  return true;
}
static_assert(effect_table_in_enum_order());

// One kind on a layer: absent, present with every instance switched off,
// or on (at least one instance).
enum class EffectState : std::uint8_t { Absent, Off, On };

struct LayerEffects {
  bool disabled = false;                                  // all of the layer's effects are switched off
  std::array<EffectState, kEffectKinds.size()> states{};  // by EffectKind

  EffectState& operator[](EffectKind kind) { return states[static_cast<std::size_t>(kind)]; }
  EffectState operator[](EffectKind kind) const { return states[static_cast<std::size_t>(kind)]; }

  bool operator==(const LayerEffects&) const = default;
};

}  // namespace quillmere::engine::psd

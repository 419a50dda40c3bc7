#pragma once

// The layer effects a layer carries ("lfx2", "lmfx", "lfxs" or the old
// "lrFX"): which kinds it has and whether they are on (for the refusals),
// and, from the descriptor blocks, every instance as a typed record for
// drawing. The old block gives kinds and switches only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/model/blend_mode.hpp"
#include "engine/psd/fill.hpp"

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

enum class StrokePosition : std::uint8_t { Outside, Inside, Center };

// What a stroke is painted with.
enum class StrokePaint : std::uint8_t { Color, Gradient, Pattern };

// Where an inner glow starts from.
enum class GlowSource : std::uint8_t { Edge, Center };

// Bevel and emboss: where the raised edge lies, how its height is made,
// and its shading's second half (the first, the highlight, is the effect's
// own mode, colour and opacity).
enum class BevelStyle : std::uint8_t { OuterBevel, InnerBevel, Emboss, PillowEmboss, StrokeEmboss };
enum class BevelTechnique : std::uint8_t { Smooth, ChiselHard, ChiselSoft };

struct Bevel {
  BevelStyle style = BevelStyle::InnerBevel;
  BevelTechnique technique = BevelTechnique::Smooth;
  double depth = 1;  // 0.01..10
  bool up = true;    // direction: raised (up) or sunk (down)
  double soften = 0;
  double altitude = 30;  // degrees above the surface: the global light's when the effect uses it
  std::optional<BlendMode> shadowMode = BlendMode::Multiply;
  RgbColor shadowColor;
  double shadowOpacity = 0.5;
  bool linearGloss = true;  // the gloss contour is the identity
  bool contour = false;     // shaped by a contour of its own
  bool texture = false;

  bool operator==(const Bevel&) const = default;
};

// One effect instance. Lengths are in document pixels, clamped to the
// editor's own ranges (sizes and distances 0..250, or 0..30000 for a
// distance); fractions are 0..1. Noise and jitter are not kept.
struct Effect {
  EffectKind kind = EffectKind::ColorOverlay;
  bool enabled = true;
  // The mode the effect blends with; none when the record names one the
  // reader does not know.
  std::optional<BlendMode> blendMode = BlendMode::Normal;
  double opacity = 1;
  RgbColor color;
  // Gradient overlays, strokes painted with a gradient, and glows that use
  // a gradient instead of their colour.
  std::optional<GradientFill> gradient;
  StrokePaint paint = StrokePaint::Color;
  StrokePosition position = StrokePosition::Outside;
  GlowSource source = GlowSource::Edge;
  // The light's angle in degrees (counter-clockwise from the right): the
  // document's global light when the effect uses it.
  double angle = 120;
  bool useGlobalLight = true;
  double distance = 0;
  double size = 0;
  double spread = 0;   // spread (drop shadow, outer glow) or choke (inner shadow and glow)
  double range = 0.5;  // a glow's range: the share of its fall-off the contour spans
  // The contour of a shadow's or a glow's fall-off: its points (input,
  // output, 0..255, inputs rising), empty when it maps every level to itself.
  std::vector<std::pair<int, int>> contour;
  bool knocksOut = true;  // the layer knocks out its drop shadow
  bool invert = false;    // satin
  // Pattern overlays and pattern strokes: the pattern's id, its index in
  // the document's patterns (none when the document lacks it), its scale,
  // whether it moves with the layer, and its phase (offset) in pixels.
  std::string patternId;
  std::optional<std::size_t> pattern;
  double patternScale = 1;
  bool linkWithLayer = true;
  double phaseX = 0, phaseY = 0;
  std::optional<Bevel> bevel;  // bevel and emboss only

  bool operator==(const Effect&) const = default;
};

struct LayerEffects {
  bool disabled = false;                                  // all of the layer's effects are switched off
  std::array<EffectState, kEffectKinds.size()> states{};  // by EffectKind
  // Every instance of the descriptor block, in the editor's listing order
  // by kind; empty for the old block.
  std::vector<Effect> instances;

  EffectState& operator[](EffectKind kind) { return states[static_cast<std::size_t>(kind)]; }
  EffectState operator[](EffectKind kind) const { return states[static_cast<std::size_t>(kind)]; }

  bool operator==(const LayerEffects&) const = default;
};

}  // namespace quillmere::engine::psd

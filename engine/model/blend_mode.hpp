#pragma once

// How a layer meets what lies below it: one enum and one table for the
// reader (which parses the file's 4-character keys), the scan and the
// compositor (which print the names) and the blend arithmetic.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillmere::engine {

// The modes blend.cpp computes come first, so a mode's value indexes its
// compiled row kernel (kComputedBlendModeCount of them).
enum class BlendMode : std::uint8_t {
  Normal,
  Multiply,
  Screen,
  Overlay,
  Darken,
  Lighten,
  ColorDodge,
  ColorBurn,
  HardLight,
  SoftLight,
  Difference,
  Exclusion,
  Hue,
  Saturation,
  Color,
  Luminosity,
  LinearBurn,
  LinearDodge,
  VividLight,
  LinearLight,
  PinLight,
  HardMix,
  Subtract,
  Divide,
  DarkerColor,
  LighterColor,
  // A group whose children are drawn straight onto what lies below it.
  PassThrough,
  // Read from files, never drawn.
  Dissolve,
};

inline constexpr std::size_t kComputedBlendModeCount = 26;

struct BlendModeEntry {
  BlendMode mode;
  std::string_view key;   // in a layer record or section divider
  std::string_view name;  // in scan records and error texts
};

// Every mode, in enum order.
inline constexpr std::array<BlendModeEntry, 28> kBlendModes = {{
    {BlendMode::Normal, "norm", "normal"},
    {BlendMode::Multiply, "mul ", "multiply"},
    {BlendMode::Screen, "scrn", "screen"},
    {BlendMode::Overlay, "over", "overlay"},
    {BlendMode::Darken, "dark", "darken"},
    {BlendMode::Lighten, "lite", "lighten"},
    {BlendMode::ColorDodge, "div ", "color-dodge"},
    {BlendMode::ColorBurn, "idiv", "color-burn"},
    {BlendMode::HardLight, "hLit", "hard-light"},
    {BlendMode::SoftLight, "sLit", "soft-light"},
    {BlendMode::Difference, "diff", "difference"},
    {BlendMode::Exclusion, "smud", "exclusion"},
    {BlendMode::Hue, "hue ", "hue"},
    {BlendMode::Saturation, "sat ", "saturation"},
    {BlendMode::Color, "colr", "color"},
    {BlendMode::Luminosity, "lum ", "luminosity"},
    {BlendMode::LinearBurn, "lbrn", "linear-burn"},
    {BlendMode::LinearDodge, "lddg", "linear-dodge"},
    {BlendMode::VividLight, "vLit", "vivid-light"},
    {BlendMode::LinearLight, "lLit", "linear-light"},
    {BlendMode::PinLight, "pLit", "pin-light"},
    {BlendMode::HardMix, "hMix", "hard-mix"},
    {BlendMode::Subtract, "fsub", "subtract"},
    {BlendMode::Divide, "fdiv", "divide"},
    {BlendMode::DarkerColor, "dkCl", "darker-color"},
    {BlendMode::LighterColor, "lgCl", "lighter-color"},
    {BlendMode::PassThrough, "pass", "pass-through"},
    {BlendMode::Dissolve, "diss", "dissolve"},
}};

constexpr bool blend_table_in_enum_order() {
  for (std::size_t i = 0; i < kBlendModes.size(); ++i)
    if (static_cast<std::size_t>(kBlendModes[i].mode) != i) return false;
  return true;
}
static_assert(blend_table_in_enum_order());
static_assert(static_cast<std::size_t>(BlendMode::PassThrough) == kComputedBlendModeCount);

// The mode of a 4-character key; nothing for a key no mode has.
constexpr std::optional<BlendMode> parse_blend_key(std::string_view key) {
  for (const auto& entry : kBlendModes)
    if (entry.key == key) return entry.mode;
  return std::nullopt;
}

constexpr std::string_view blend_mode_name(BlendMode mode) {
  return kBlendModes[static_cast<std::size_t>(mode)].name;
}

}  // namespace quillmere::engine

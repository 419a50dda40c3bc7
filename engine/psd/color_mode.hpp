#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillmere::engine::psd {

// A document's colour mode, valued as the header's code.
enum class ColorMode : std::uint16_t {
  Bitmap = 0,
  Grayscale = 1,
  Indexed = 2,
  RGB = 3,
  CMYK = 4,
  Multichannel = 7,
  Duotone = 8,
  Lab = 9,
};

struct ColorModeEntry {
  ColorMode mode;
  std::string_view name;  // as the reader's refusal names it
};

inline constexpr std::array<ColorModeEntry, 8> kColorModes = {{
    {ColorMode::Bitmap, "bitmap"},
    {ColorMode::Grayscale, "grayscale"},
    {ColorMode::Indexed, "indexed"},
    {ColorMode::RGB, "RGB"},
    {ColorMode::CMYK, "CMYK"},
    {ColorMode::Multichannel, "multichannel"},
    {ColorMode::Duotone, "duotone"},
    {ColorMode::Lab, "lab"},
}};

// The mode of a header code; nothing for a code no mode has (5, 6, 10, …).
constexpr std::optional<ColorMode> color_mode_from_code(std::uint16_t code) {
  for (const auto& entry : kColorModes)
    if (static_cast<std::uint16_t>(entry.mode) == code) return entry.mode;
  return std::nullopt;
}

constexpr std::string_view color_mode_name(ColorMode mode) {
  for (const auto& entry : kColorModes)
    if (entry.mode == mode) return entry.name;
  return {};
}

}  // namespace quillmere::engine::psd

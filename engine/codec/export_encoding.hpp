#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/parallel/executor.hpp"
#include "engine/raster8.hpp"

namespace quillmere::engine {

// What the export stage reads of an export preset.
struct ExportFormat {
  std::string extension = "png";  // "png", "jpg", "jpeg", "webp"
  std::optional<double> dpi;      // written when finite and above 0
  std::string sizeMode = "mockup-original";
  struct CustomSize {
    int width = 0, height = 0;
    std::string fit = "contain";  // or "cover"
  };
  std::optional<CustomSize> customSize;
  std::string compression = "none";
};

// The raster drawn centred on a W × H transparent canvas for a custom
// size: "contain" leaves transparent bars, "cover" crops the overflow.
// Unchanged unless sizeMode is "custom" with a size. Smoothing: each target
// pixel averages a grid of bilinear samples over its footprint in the
// source (one sample when enlarging, up to 8 × 8 when shrinking), weighted
// by alpha; pixels the drawn image only partly covers get that share of
// alpha. "Failed to create export-size canvas" for a size above 2 GiB of
// pixels or not above 0.
Raster8 resize_for_export(Raster8 raster, const ExportFormat& format, const Executor& executor = {});

// Encodes for the preset's extension (JPEG and WEBP at quality 0.92, PNG
// lossless), writes the DPI and embeds the ICC profile when given.
std::vector<std::uint8_t> encode_for_export(const Raster8& raster, const ExportFormat& format,
                                            std::optional<std::span<const std::uint8_t>> icc_profile,
                                            const Executor& executor = {});

}  // namespace quillmere::engine

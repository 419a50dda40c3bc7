#pragma once

#include "engine/codec/export_encoding.hpp"
#include "engine/psd/descriptor.hpp"
#include "engine/render/template_alignment.hpp"

namespace quillmere::engine {

// What an export preset record ("export-formats.json" entries, and the
// `exportFormat` of a render request) says about a render: how the image
// is exported (extension, DPI, size, compression) and how designs are
// placed (pasting mode, alignment and whether it overrides the
// template's). Absent or mistyped fields take their defaults: "png", no
// DPI, "mockup-original", no custom size, "none", "contentFit", "center",
// no override.
struct ExportSettings {
  ExportFormat format;
  PresetPlacement placement;
};

ExportSettings export_settings_from_preset(const psd::Json& preset);

}  // namespace quillmere::engine

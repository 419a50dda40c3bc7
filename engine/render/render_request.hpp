#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/codec/export_encoding.hpp"
#include "engine/render/placement.hpp"
#include "engine/render/template_scan.hpp"

namespace quillmere::engine {

// A design as it arrives: encoded bytes, their MIME type and file name.
struct DesignInput {
  std::vector<std::uint8_t> bytes;
  std::string mimeType = "image/png";
  std::string name;
};

// One mockup render: a template, its designs (a primary one and optional
// ones by placement id), how they are placed and how the result is
// exported.
struct RenderRequest {
  std::string templatePath, templateName;
  std::vector<std::uint8_t> templateBytes;
  DesignInput primaryDesign;
  std::map<std::string, DesignInput> placementDesigns;
  PlacementModes modes;
  std::optional<UnderlayColour> underlay;
  ExportFormat exportFormat;
  std::optional<std::vector<std::uint8_t>> iccProfile;  // else the template's own
};

struct RenderResult {
  std::vector<std::uint8_t> bytes;
  int width = 0, height = 0;  // of the exported image
  std::string extension;      // as in the preset
  std::string templatePath, templateName;
};

// Progress in order: 5 "scan", 15 "decode", 23…90 "render", 95 "encode".
using RenderProgress = std::function<void(int percent, std::string_view stage)>;

// Scans the template (an unusable one fails with its reason, or "Template
// is unsupported"), decodes every design, composites the template with
// each placement's design, resizes, encodes, writes DPI and embeds the
// ICC profile. Every failure is an EngineError with the user-facing text;
// intermediate rasters are released as soon as they are used.
RenderResult render_mockup(const RenderRequest& request, const RenderProgress& progress = {});

// The steps of render_mockup, for callers that bring their designs another
// way (the render worker reads them from disk only once the scan accepted
// the template; the engine tool's embedded designs come from the template).

// Fails with the scan's reason, or "Template is unsupported", unless the
// template is usable.
void require_usable(const TemplateScan& scan);

// Decoded designs: the primary one and those by placement id.
struct PreparedDesigns {
  std::map<std::string, Design> byPlacementId;
  std::optional<Design> primary;
};
PreparedDesigns decode_designs(const RenderRequest& request);

// Everything after decoding: composite (render 23…90), resize, encode (95).
RenderResult render_prepared(const RenderRequest& request, PreparedDesigns designs, const RenderProgress& progress);

}  // namespace quillmere::engine

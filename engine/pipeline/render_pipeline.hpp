#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/codec/export_encoding.hpp"
#include "engine/parallel/executor.hpp"
#include "engine/pipeline/prepared_template.hpp"
#include "engine/render/placement.hpp"
#include "engine/render/template_alignment.hpp"

namespace quillmere::engine {

// The one road of a mockup render, for every caller (the render service,
// batches, automation, the command-line tools):
//
//   prepare the template (read and scan once; PROGRESS 5 "scan"; a refused
//   template fails with the scan's reason) → decode the designs (15
//   "decode") → composite with each placement's design (render 23…90) →
//   resize → encode with DPI and ICC profile (95 "encode") → the export
//   pass of the preset's compression level, when asked.

// A design as it arrives: encoded bytes and its file name. The format is
// recognised from the bytes (PNG, JPEG, WEBP), else taken from the MIME
// type (SVG is text).
struct DesignInput {
  std::vector<std::uint8_t> bytes;
  std::string mimeType = "image/png";
  std::string name;
};

// A primary design for every placement without one of its own, and designs
// by placement id. A placement with no design shows its own content.
struct DesignInputs {
  std::optional<DesignInput> primary;
  std::map<std::string, DesignInput> byPlacementId;
};

// Decoded designs, shared: a batch decodes a design once and renders it on
// every template.
struct Designs {
  std::shared_ptr<const Design> primary;
  std::map<std::string, std::shared_ptr<const Design>> byPlacementId;
};

// Decodes every design (the primary one first), releasing each input's
// bytes once decoded.
Designs decode_designs(DesignInputs inputs, const Executor& executor);

// Each placement's own embedded content in full bleed (a nested PSD
// composited from its layers): the render that must reproduce the
// template's merged image. "Placement "<name>" has no embedded content"
// when a placement's linked file is not in the template.
Designs embedded_designs(const PreparedTemplate& prepared, const Executor& executor);

// Fails unless every id names a placement of the template: "Template
// "<name>" has no placement "<id>" (it has placement-1 … placement-N)". A
// caller's mistake, not the template's: its own type, so that a tool can
// say so with its exit code.
class UnknownPlacementError : public EngineError {
 public:
  using EngineError::EngineError;
};
void require_placement_ids(const PreparedTemplate& prepared, const DesignInputs& designs);

// The modes of a render from a preset: the template's saved alignments,
// the preset's placement and the default alignment (the chain of
// placement_modes_for_template).
PlacementModes placement_modes_for(const PreparedTemplate& prepared, const PresetPlacement& preset,
                                   std::string_view default_alignment);

struct RenderSettings {
  PlacementModes modes;
  std::optional<UnderlayColour> underlay;
  ExportFormat exportFormat;
  std::optional<std::vector<std::uint8_t>> iccProfile;  // else the template's own
  // Apply the export pass for exportFormat.compression after encoding.
  bool compress = false;
};

struct RenderResult {
  std::vector<std::uint8_t> bytes;
  int width = 0, height = 0;  // of the exported image
  std::string extension;      // as in the preset
  std::string templatePath, templateName;
};

// Progress in order: 5 "scan", 15 "decode", 23…90 "render", 95 "encode".
using RenderProgress = std::function<void(int percent, std::string_view stage)>;

// Everything after decoding: compose_designs then encode_composed.
RenderResult render_designs(const PreparedTemplate& prepared, Designs designs, const RenderSettings& settings,
                            const Executor& executor, const RenderProgress& progress = {});

// The composite with the designs placed (render 23…90), resized for
// export. The template must be usable. The pixel-parallel half of a
// render.
Raster8 compose_designs(const PreparedTemplate& prepared, Designs designs, const RenderSettings& settings,
                        const Executor& executor, const RenderProgress& progress = {});

// The DPI a render writes: the export format's own when it has one (a
// preset's, or the caller's), else the template's resolution.
std::optional<double> render_dpi(const PreparedTemplate& prepared, const ExportFormat& format);

// Encodes a composed image with its DPI (render_dpi) and the ICC profile (95 "encode"),
// then the export pass when asked. Mostly serial: a batch runs it beside
// the next image's composite.
RenderResult encode_composed(const PreparedTemplate& prepared, Raster8 composite, const RenderSettings& settings,
                             const Executor& executor, const RenderProgress& progress = {});

// One render from start to end. The template comes from `prepare` (a
// cache, or prepare_template) after PROGRESS 5 "scan"; designs are read by
// `read_designs` only once the scan accepted the template (so a refused
// template reports only its reason); without `read_designs`, the
// template's embedded designs in full bleed. Every failure is an
// EngineError with its user-facing text; CancelledError when the token is
// cancelled, checked between stages and between row bands. The whole
// render shares one pixel budget (the caller's when its thread has one
// bound): "Exceeded memory limit" when its rasters would pass it.
struct RenderJob {
  std::function<std::shared_ptr<const PreparedTemplate>()> prepare;
  std::function<DesignInputs()> readDesigns;
  RenderSettings settings;
  // When set, the modes come from the preset and the template's saved
  // alignments (placement_modes_for) instead of settings.modes.
  std::optional<PresetPlacement> presetPlacement;
  std::string defaultAlignment;
};
RenderResult run_render(const RenderJob& job, const Executor& executor, const RenderProgress& progress = {});

}  // namespace quillmere::engine

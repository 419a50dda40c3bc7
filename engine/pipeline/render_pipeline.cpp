/*
 * Turns a prepared template and a set of designs into the bytes of an exported image. run_render
 * drives a whole job: it obtains the template, has the designs decoded or taken from the template
 * itself, settles the placement modes and hands over to render_designs. That call joins two
 * halves, compose_designs for the pixels and encode_composed for the file, which can also be
 * called separately as long as the composite goes from the first to the second. The template is
 * only read throughout, while designs and rasters are moved from step to step so that each can be
 * dropped once used.
 */
#include "engine/pipeline/render_pipeline.hpp"

#include <algorithm>
#include <cmath>

#include "engine/codec/export_pass.hpp"
#include "engine/codec/icc_conversion.hpp"
#include "engine/codec/image_decoder.hpp"
#include "engine/engine_error.hpp"
#include "engine/pixel_budget.hpp"
#include "engine/render/compositor.hpp"

namespace quillmere::engine {
namespace {

// Halves go up, so the first render report, 0.75 × 10 = 7.5, becomes 8 and is shown as 15 + 8 =
// 23.
int round_half_up(double value) {
  return static_cast<int>(std::floor(value + 0.5));
}

// Callers may pass no callback, and calling an empty std::function would throw.
void report(const RenderProgress& progress, int percent, std::string_view stage) {
  if (progress) progress(percent, stage);
}

// Designs are sRGB; a document tagged with another RGB profile holds its
// numbers in that profile, so each design is converted into it first, as
// content placed into the document would be. Designs shared with other
// renders are copied, never changed.
Designs in_document_colours(Designs designs, const PreparedTemplate& prepared, const Executor& executor) {
  const auto& profile = prepared.icc_profile();
  if (!profile || !needs_conversion_from_srgb(*profile)) return designs;
  const auto convert = [&](std::shared_ptr<const Design>& design) {
    if (!design) return;
    Design converted = *design;
    convert_from_srgb(converted.pixels, *profile, executor);
    design = std::make_shared<const Design>(std::move(converted));
  };
  // The primary and an id may point to the same design: each pointer gets its own converted copy
  // of the untouched source, so nothing is converted twice.
  convert(designs.primary);
  for (auto& [id, design] : designs.byPlacementId) convert(design);
  return designs;
}

}  // namespace

Designs decode_designs(DesignInputs inputs, const Executor& executor) {
  Designs designs;
  if (inputs.primary) {
    designs.primary = std::make_shared<const Design>(
        make_design(decode_image(inputs.primary->bytes, inputs.primary->mimeType, executor)));
    inputs.primary.reset();
  }
  for (auto& [id, input] : inputs.byPlacementId) {
    executor.check_cancelled();
    designs.byPlacementId.emplace(
        id, std::make_shared<const Design>(make_design(decode_image(input.bytes, input.mimeType, executor))));
    input.bytes = {};
  }
  return designs;
}

// Looks only at ids, not at image bytes, so run_render can call it before spending time on
// decoding. The message builds its range from the number of placements, which relies on ids
// running from placement-1 without gaps: three placements give "placement-1 … placement-3".
void require_placement_ids(const PreparedTemplate& prepared, const DesignInputs& designs) {
  const auto& placements = prepared.placements();
  for (const auto& [id, input] : designs.byPlacementId) {
    const bool known = std::any_of(placements.begin(), placements.end(), [&](const auto& p) { return p.id == id; });
    if (known) continue;
    const std::string has = placements.empty() ? "it has none"
                            : placements.size() == 1
                                ? "it has placement-1"
                                : "it has placement-1 … placement-" + std::to_string(placements.size());
    throw UnknownPlacementError("Template \"" + prepared.name() + "\" has no placement \"" + id + "\" (" + has + ")");
  }
}

PlacementModes placement_modes_for(const PreparedTemplate& prepared, const PresetPlacement& preset,
                                   std::string_view default_alignment) {
  return placement_modes_for_template(prepared.saved_alignment(), preset, default_alignment);
}

RenderResult render_designs(const PreparedTemplate& prepared, Designs designs, const RenderSettings& settings,
                            const Executor& executor, const RenderProgress& progress) {
  return encode_composed(prepared, compose_designs(prepared, std::move(designs), settings, executor, progress),
                         settings, executor, progress);
}

Raster8 compose_designs(const PreparedTemplate& prepared, Designs designs, const RenderSettings& settings,
                        const Executor& executor, const RenderProgress& progress) {
  OperationBudget operation;
  prepared.require_usable();
  const psd::Document& document = prepared.document();
  designs = in_document_colours(std::move(designs), prepared, executor);
  Raster8 composite;
  {
    // Maps the compositing scale 0…100 onto 15…90 of the whole render.
    const auto engine_progress = [&](int e) { report(progress, 15 + round_half_up(0.75 * e), "render"); };
    engine_progress(10);

    CompositeContext context;
    context.executor = executor;
    context.fileBytes = prepared.bytes();
    // The base already holds the layers below the placements, and beginAt tells the compositor
    // where to go on. Both must come from the same template, or layers would be missing or drawn
    // twice.
    context.startRaster = prepared.base();
    context.beginAt = prepared.base_end();
    // The compositor's 50 becomes 10 + 40 = 50 here and then 15 + 38 = 53 overall; its 100 gives
    // 83, and the closing call below brings it to 90.
    context.progress = [&](int c) { engine_progress(10 + round_half_up(0.8 * c)); };
    context.placedRaster = [&](const psd::Layer& layer, const MaskField* mask) -> std::optional<Raster8> {
      const auto& placements = prepared.placements();
      // Matched by address, not by id: this holds only while the compositor walks the very
      // document the placements point into, so compositing a copy would find no placement.
      const auto placement =
          std::find_if(placements.begin(), placements.end(), [&](const auto& p) { return p.layer == &layer; });
      if (placement == placements.end()) return std::nullopt;  // not a placement the scan found
      const auto own = designs.byPlacementId.find(placement->id);
      // An entry for this id wins even when its pointer is null; the primary design stands in only
      // when the id is absent. With neither, the layer keeps its own content.
      const Design* design = own != designs.byPlacementId.end() ? own->second.get() : designs.primary.get();
      if (!design) return std::nullopt;
      const PlacementMode mode = mode_for(settings.modes, placement->id, layer.placedLayer->id);
      return place_design(layer, *design, mode, static_cast<int>(document.width), static_cast<int>(document.height),
                          settings.underlay, mask, executor);
    };
    composite = composite_document(document, context);
    engine_progress(100);
  }
  designs = {};  // released before resizing
  composite = resize_for_export(std::move(composite), settings.exportFormat, executor);
  executor.check_cancelled();
  return composite;
}

// Tests whether a DPI is set, not its value. With a template at 240, a format set to 300 gives 300
// and an unset one gives 240; if neither has one the result is empty.
std::optional<double> render_dpi(const PreparedTemplate& prepared, const ExportFormat& format) {
  return format.dpi ? format.dpi : prepared.resolution();
}

RenderResult encode_composed(const PreparedTemplate& prepared, Raster8 composite, const RenderSettings& settings,
                             const Executor& executor, const RenderProgress& progress) {
  OperationBudget operation;
  report(progress, 95, "encode");
  const auto& profile = settings.iccProfile ? settings.iccProfile : prepared.icc_profile();
  // A copy, because the settings are const and both the encoder and the export pass need the
  // resolved DPI.
  ExportFormat format = settings.exportFormat;
  format.dpi = render_dpi(prepared, format);
  RenderResult result;
  // An empty profile counts as none. One set in the settings still displaces the template's, so
  // the file then carries no profile.
  result.bytes = encode_for_export(
      composite, format,
      profile && !profile->empty() ? std::optional<std::span<const std::uint8_t>>(*profile) : std::nullopt, executor);
  // Read before the raster is cleared below.
  result.width = composite.width;
  result.height = composite.height;
  composite = {};
  if (settings.compress && compression_quality(settings.exportFormat.compression)) {
    executor.check_cancelled();
    result.bytes = export_pass(result.bytes, format.extension, format.dpi, format.compression).bytes;
  }
  result.extension = settings.exportFormat.extension;
  result.templatePath = prepared.path();
  result.templateName = prepared.name();
  return result;
}

RenderResult run_render(const RenderJob& job, const Executor& executor, const RenderProgress& progress) {
  // One budget for the whole render: the designs, the composite, the resize
  // and the encoders (a template prepared on the way holds its own).
  OperationBudget operation;
  // Comes before the first report, so a token cancelled beforehand produces no progress at all.
  executor.check_cancelled();
  report(progress, 5, "scan");
  const std::shared_ptr<const PreparedTemplate> prepared = job.prepare();
  prepared->require_usable();
  executor.check_cancelled();

  report(progress, 15, "decode");
  Designs designs;
  if (job.readDesigns) {
    DesignInputs inputs = job.readDesigns();
    // Must precede the move into decode_designs, which consumes the inputs.
    require_placement_ids(*prepared, inputs);
    designs = decode_designs(std::move(inputs), executor);
  } else {
    designs = embedded_designs(*prepared, executor);
  }
  // Supplied designs without a preset keep the job's own modes, so the settings need no copy.
  if (job.readDesigns && !job.presetPlacement)
    return render_designs(*prepared, std::move(designs), job.settings, executor, progress);
  RenderSettings settings = job.settings;
  // Tested first because embedded content ignores any preset. In the other branch the preset is
  // certain to be set, since the return above took the case without one.
  if (!job.readDesigns)
    settings.modes = {};  // embedded content fills its placement
  else
    settings.modes = placement_modes_for(*prepared, *job.presetPlacement, job.defaultAlignment);
  return render_designs(*prepared, std::move(designs), settings, executor, progress);
}

}  // namespace quillmere::engine

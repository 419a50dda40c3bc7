/*
 * Takes a request from template bytes to encoded image in stages that run strictly in order: scan
 * check, design decoding, compositing, resizing, encoding. The compositor calls back for each
 * placed layer's raster, and the callback finds the design through ids numbered in the scan's
 * order. Both callbacks capture locals by reference, so they are valid only during compositing.
 * Failures leave as exceptions, with no partial result.
 */
#include "engine/render/render_request.hpp"

#include <cmath>

#include "engine/codec/image_decoder.hpp"
#include "engine/engine_error.hpp"
#include "engine/psd/reader.hpp"
#include "engine/psd/resource_finder.hpp"
#include "engine/render/compositor.hpp"
#include "engine/render/template_scan.hpp"

namespace quillmere::engine {
namespace {

int round_half_up(double value) { return static_cast<int>(std::floor(value + 0.5)); }

void report(const RenderProgress& progress, int percent, std::string_view stage) {
  if (progress) progress(percent, stage);
}

}  // namespace

void require_usable(const TemplateScan& scan) {
  if (scan.status != "usable") throw EngineError(scan.unsupportedReason.value_or("Template is unsupported"));
}

// The primary design is decoded unconditionally, so it is set on return; one design that fails to
// decode abandons the render.
PreparedDesigns decode_designs(const RenderRequest& request) {
  PreparedDesigns designs;
  designs.primary = make_design(decode_image(request.primaryDesign.bytes, request.primaryDesign.mimeType));
  for (const auto& [id, input] : request.placementDesigns)
    designs.byPlacementId.emplace(id, make_design(decode_image(input.bytes, input.mimeType)));
  return designs;
}

RenderResult render_mockup(const RenderRequest& request, const RenderProgress& progress) {
  report(progress, 5, "scan");
  require_usable(scan_template(request.templateBytes, request.templatePath, request.templateName));
  report(progress, 15, "decode");
  return render_prepared(request, decode_designs(request), progress);
}

RenderResult render_prepared(const RenderRequest& request, PreparedDesigns designs, const RenderProgress& progress) {
  Raster8 composite;
  {
    // The document must outlive compositing because the id map is keyed by the addresses of its
    // layers. Leaving the block frees it before the resize.
    const psd::Document document = psd::read_document(request.templateBytes, composite_read_options());
    if (document.width == 0 || document.height == 0) throw EngineError("PSD document has no dimensions");
    // Maps 0…100 onto 15…90: 10 gives 15 + round(7.5) = 23, and 100 gives 90.
    const auto engine_progress = [&](int e) { report(progress, 15 + round_half_up(0.75 * e), "render"); };
    engine_progress(10);

    // Placement ids follow the scan's walk: the n-th placed layer found
    // bottom-up is "placement-<n>".
    std::map<const psd::Layer*, std::string> placement_ids;
    int n = 0;
    for (const psd::Layer* layer : placed_layers_in_order(document.children))
      placement_ids.emplace(layer, "placement-" + std::to_string(++n));

    CompositeContext context;
    context.fileBytes = request.templateBytes;
    // Compositor progress fills 10…90 of the engine's range, so its 100 becomes 90 here and is
    // reported as 83.
    context.progress = [&](int c) { engine_progress(10 + round_half_up(0.8 * c)); };
    context.placedRaster = [&](const psd::Layer& layer, const MaskField* mask) -> std::optional<Raster8> {
      const auto id = placement_ids.find(&layer);
      if (id == placement_ids.end()) return std::nullopt;  // not a placement the scan found
      const auto own = designs.byPlacementId.find(id->second);
      // A placement's own design wins over the primary one. The pointer refers into designs, which
      // therefore stays untouched until compositing ends.
      const Design* design = own != designs.byPlacementId.end() ? &own->second : designs.primary ? &*designs.primary : nullptr;
      if (!design) return std::nullopt;
      const PlacementMode mode = mode_for(request.modes, id->second, layer.placedLayer->id);
      return place_design(layer, *design, mode, static_cast<int>(document.width), static_cast<int>(document.height),
                          request.underlay, mask);
    };
    composite = composite_document(document, context);
    engine_progress(100);
  }
  designs = {};  // released before encoding
  composite = resize_for_export(std::move(composite), request.exportFormat);

  report(progress, 95, "encode");
  std::optional<std::vector<std::uint8_t>> template_profile;
  // Searched only when the request brings no profile. An empty requested profile still counts as
  // brought: it suppresses the template's, and nothing is embedded.
  if (!request.iccProfile) template_profile = psd::find_icc_profile(request.templateBytes);
  const auto& profile = request.iccProfile ? request.iccProfile : template_profile;
  RenderResult result;
  result.bytes = encode_for_export(
      composite, request.exportFormat,
      profile && !profile->empty() ? std::optional<std::span<const std::uint8_t>>(*profile) : std::nullopt);
  result.width = composite.width;
  result.height = composite.height;
  result.extension = request.exportFormat.extension;
  result.templatePath = request.templatePath;
  result.templateName = request.templateName;
  return result;
}

}  // namespace quillmere::engine

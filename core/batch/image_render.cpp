/*
 * Turns one job and one template into encoded image bytes in two steps. JobDesigns reads the
 * design files up front and decodes them on first use. compose_image prepares the template and
 * places those designs on it; finish_image takes over the result, encodes it, compresses it if the
 * preset asks for that, and names it. Both steps check for cancellation between stages and report
 * through an optional callback.
 */
#include "core/batch/image_render.hpp"

#include <algorithm>

#include "core/batch/naming.hpp"
#include "core/template_files.hpp"
#include "engine/codec/export_pass.hpp"
#include "engine/engine_error.hpp"
#include "engine/pipeline/export_settings.hpp"

namespace quillmere::batch {
namespace {

engine::DesignInput read_design(const std::string& path) {
  engine::DesignInput input;
  input.bytes = read_engine_file(path);
  input.mimeType = mime_type_for_extension(path);
  input.name = file_name_of(path);
  return input;
}

// Just the ids matter to this check, so each one is paired with an empty input.
void require_placements(const engine::PreparedTemplate& prepared,
                        const std::vector<std::pair<std::string, std::string>>& assigned) {
  engine::DesignInputs ids;
  for (const auto& [id, path] : assigned) ids.byPlacementId.emplace(id, engine::DesignInput{});
  engine::require_placement_ids(prepared, ids);
}

}  // namespace

// Inputs are keyed by path, so a file used by several placements, or also as the primary, is read
// once.
JobDesigns::JobDesigns(const RenderJob& job) : placements_(job.placementInputs), primary_path_(job.primaryDesignPath) {
  inputs_.emplace(primary_path_, read_design(primary_path_));
  for (const auto& [id, path] : placements_)
    if (!inputs_.contains(path)) inputs_.emplace(path, read_design(path));
}

// Keeps its first lasting outcome: the decoded designs, or a failure text that later calls throw
// again as EngineError. Cancellation is not kept, so the next call starts over from the encoded
// bytes. There is no lock, so calls on one object must not overlap.
const engine::Designs& JobDesigns::decoded(const engine::Executor& executor) {
  if (decode_failure_) throw engine::EngineError(*decode_failure_);
  if (decoded_) return *decoded_;
  try {
    std::map<std::string, std::shared_ptr<const engine::Design>> by_path;
    for (const auto& [path, input] : inputs_) {
      engine::DesignInputs one;
      one.primary = input;  // a copy: a cancelled decode can run again
      by_path.emplace(path, engine::decode_designs(std::move(one), executor).primary);
    }
    engine::Designs designs;
    designs.primary = by_path.at(primary_path_);
    for (const auto& [id, path] : placements_) designs.byPlacementId.emplace(id, by_path.at(path));
    decoded_ = std::move(designs);
    inputs_.clear();  // the encoded bytes are not needed again
    return *decoded_;
  } catch (const engine::CancelledError&) {
    throw;
  } catch (const std::bad_alloc&) {
    // The text of bad_alloc varies between standard libraries, so a fixed one is kept for later
    // images; this first call still throws bad_alloc itself.
    decode_failure_ = "Exceeded memory limit";
    inputs_.clear();
    throw;
  } catch (const std::exception& error) {
    decode_failure_ = error.what();
    inputs_.clear();
    throw;
  }
}

ComposedImage compose_image(engine::TemplateCache& templates, const engine::Executor& executor,
                            const std::string& psd_path, JobDesigns& designs, const ImageSettings& settings,
                            const ImageProgress& progress) {
  const auto report = [&](int percent, std::string_view stage) {
    if (progress) progress(percent, stage);
  };
  executor.check_cancelled();
  report(5, "scan");
  ComposedImage composed;
  composed.prepared = prepared_template_at(templates, psd_path, file_name_of(psd_path), executor);
  composed.prepared->require_usable();
  // Comes before the decode, so a bad placement assignment fails without that cost.
  require_placements(*composed.prepared, designs.placements());
  executor.check_cancelled();

  report(15, "decode");
  const engine::Designs& decoded = designs.decoded(executor);
  const engine::ExportSettings preset = engine::export_settings_from_preset(settings.exportFormat);
  // Travels with the composite, so finish_image encodes with the same format.
  composed.render.exportFormat = preset.format;
  composed.render.modes = engine::placement_modes_for(*composed.prepared, preset.placement, settings.defaultAlignment);
  composed.composite = engine::compose_designs(*composed.prepared, decoded, composed.render, executor, report);
  return composed;
}

RenderedImage finish_image(ComposedImage composed, const engine::Executor& executor, const RenderJob& job,
                           const std::string& psd_path, const ImageSettings& settings, const ImageProgress& progress) {
  const auto report = [&](int percent, std::string_view stage) {
    if (progress) progress(percent, stage);
  };
  executor.check_cancelled();
  // Only the composite is moved out; the prepared template and the render settings are still
  // needed for the export pass below.
  engine::RenderResult result =
      engine::encode_composed(*composed.prepared, std::move(composed.composite), composed.render, executor, report);
  executor.check_cancelled();
  report(97, "compress");
  const auto& format = composed.render.exportFormat;
  // Without a compression quality the encoder's bytes go out as they are, though 97 is reported
  // either way.
  if (engine::compression_quality(format.compression))
    result.bytes = engine::export_pass(result.bytes, format.extension, engine::render_dpi(*composed.prepared, format),
                                       format.compression)
                       .bytes;

  RenderedImage image;
  image.width = result.width;
  image.height = result.height;
  // Name and MIME type follow settings.extension while the encoding follows the preset's format,
  // so the caller has to keep the two in agreement.
  image.relativePath = relative_output_path(job, psd_path, settings.extension);
  image.mimeType = mime_type_for_extension(settings.extension);
  image.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(result.bytes));
  return image;
}

}  // namespace quillmere::batch

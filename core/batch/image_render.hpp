#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/batch/preview_store.hpp"
#include "core/batch/render_job.hpp"
#include "core/json_document.hpp"
#include "engine/parallel/executor.hpp"
#include "engine/pipeline/render_pipeline.hpp"
#include "engine/pipeline/template_cache.hpp"

namespace quillmere::batch {

// The designs of one job: read once when the job starts (a failure there is
// the job's), decoded once on the first image and shared by every image of
// the job. A design that does not decode fails each image with its text.
class JobDesigns {
 public:
  explicit JobDesigns(const RenderJob& job);  // throws with the reading failure's text

  // Placement ids the job assigns, in order.
  const std::vector<std::pair<std::string, std::string>>& placements() const { return placements_; }
  const engine::Designs& decoded(const engine::Executor& executor);

 private:
  std::vector<std::pair<std::string, std::string>> placements_;
  std::map<std::string, engine::DesignInput> inputs_;  // by design path
  std::string primary_path_;
  std::optional<engine::Designs> decoded_;
  std::optional<std::string> decode_failure_;
};

// One image rendered into memory, named and ready to write.
struct RenderedImage {
  ImageBytes bytes;
  int width = 0;
  int height = 0;
  std::string relativePath;
  std::string mimeType;
};

// What every image of a batch needs besides its job.
struct ImageSettings {
  Json exportFormat;  // the preset, with its effective DPI
  std::string extension;
  std::string defaultAlignment;
};

using ImageProgress = std::function<void(int percent, std::string_view stage)>;

// The first, pixel-parallel half of an image: the template read and
// prepared (reused from the cache), the job's designs placed with the modes
// of the preset, the template's saved alignments and the default
// alignment, composited and resized (5 "scan", 15 "decode", 23…90
// "render").
struct ComposedImage {
  std::shared_ptr<const engine::PreparedTemplate> prepared;
  engine::RenderSettings render;
  engine::Raster8 composite;
};
ComposedImage compose_image(engine::TemplateCache& templates, const engine::Executor& executor,
                            const std::string& psd_path, JobDesigns& designs, const ImageSettings& settings,
                            const ImageProgress& progress);

// The second, mostly serial half: encoded with its DPI and profile (95
// "encode"), the export pass (97 "compress"), named. Engine failures keep
// their texts; a cancelled token stops either half within one band of
// pixels.
RenderedImage finish_image(ComposedImage composed, const engine::Executor& executor, const RenderJob& job,
                           const std::string& psd_path, const ImageSettings& settings, const ImageProgress& progress);

}  // namespace quillmere::batch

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

// Reads and prepares the template (reused from the cache), places the job's
// designs with the modes of the preset, the template's saved alignments and
// the default alignment, composites, encodes (5 "scan", 15 "decode", 23…90
// "render", 95 "encode"), runs the export pass (97 "compress") and names the
// file. Engine failures keep their texts; a cancelled token stops it within
// one band of pixels.
RenderedImage render_image(engine::TemplateCache& templates, const engine::Executor& executor, const RenderJob& job,
                           const std::string& psd_path, JobDesigns& designs, const ImageSettings& settings,
                           const ImageProgress& progress);

}  // namespace quillmere::batch

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/json_document.hpp"
#include "engine/parallel/executor.hpp"
#include "engine/pipeline/template_cache.hpp"

namespace quillmere {

// One answer of the render worker: its type ("PROGRESS",
// "SCAN_PSD_RESULT", "RENDER_PSD_RESULT", "THUMB_PSD_RESULT", "ERROR",
// "TEMPLATE_THUMBNAIL_RESULT", "TEMPLATE_THUMBNAIL_ERROR"), its fields
// (always `requestId`), and the result bytes where there are any (an
// exported image, a JPEG thumbnail), kept out of the JSON.
struct WorkerAnswer {
  std::string type;
  Json fields;
  std::vector<std::uint8_t> bytes;
};

// The render engine as a message service. Requests
// keep the types, fields, request ids, progress stages and error texts of
// the engine protocol, but name files by path instead of carrying bytes:
//   SCAN_PSD {requestId, path, name}
//   RENDER_PSD {requestId, templatePath, templateName, primaryDesignPath,
//     primaryDesignName?, primaryDesignMimeType?, placementDesignPaths?
//     {placement id: {path, mimeType?, name?}}, placementMode?,
//     placementModes?, placementModesByLinkedFileId?, placementUnderlay?
//     {r, g, b}, exportFormat {extension, dpi?, sizeMode?, customSize?},
//     iccProfilePath?}
//   THUMB_PSD {requestId, path, maxSize?}
//   TEMPLATE_THUMBNAIL {requestId, path, maxSize?}
//   CLEAR (accepted, no answer)
// Every request answers exactly once (after its progress reports) unless
// its type is unknown; answers of different requests may interleave.
// `post` is called on engine threads and must be thread-safe.
// Requests run on the engine context's threads; templates are prepared
// once per file content and kept in `templates` for the next request.
class RenderWorker {
 public:
  using Post = std::function<void(WorkerAnswer)>;
  RenderWorker(engine::EngineContext& engine, engine::TemplateCache& templates, Post post);

  // Queues the request and returns at once.
  void request(const Json& message);

 private:
  engine::EngineContext& engine_;
  engine::TemplateCache& templates_;
  Post post_;
};

}  // namespace quillmere

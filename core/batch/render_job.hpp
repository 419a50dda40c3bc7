#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/json_document.hpp"

namespace quillmere::batch {

// One design assignment rendered on one or more PSDs of one set.
struct RenderJob {
  // Unique within a batch; its part before the first "::" is the first
  // design's id.
  std::string designId;
  // Path (or, for a design without a path, its name) of the first
  // placement's design.
  std::string primaryDesignPath;
  // Folder of the template set; for a PSD from outside the library, the
  // PSD's own path.
  std::string selectedTemplateSetPath;
  // The PSDs to render, in order; empty means every PSD of the set folder.
  std::vector<std::string> templatePaths;
  // Placement id → design path (or name), in placement order; empty for
  // automation jobs.
  std::vector<std::pair<std::string, std::string>> placementInputs;
  std::string exportFormatId;
};

struct RenderedFileRecord {
  std::string jobId;  // designId, ":" and the PSD path
  std::string designId;
  std::string templateSetPath;
  std::string templatePath;
  std::string outputPath;  // the path actually written
  int width = 0;
  int height = 0;
};

struct FileError {
  std::string file;  // the PSD's file name
  std::string message;
};

struct RenderJobResult {
  RenderJob job;
  bool success = false;  // "success" or "failed"
  std::vector<RenderedFileRecord> files;
  std::string error;  // only when failed
  std::vector<FileError> fileErrors;
};

struct RenderProgress {
  std::string designId;
  std::size_t completedFiles = 0;
  std::size_t totalFiles = 0;
  std::string currentFile;  // PSD file name
  double percent = 0;       // 0..100 for the whole job
  std::string stage;
};

Json to_json(const RenderJob& job);
Json to_json(const RenderedFileRecord& record);
Json to_json(const RenderJobResult& result);
Json to_json(const RenderProgress& progress);

}  // namespace quillmere::batch

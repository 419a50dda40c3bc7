#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/automation/automation_job.hpp"
#include "core/collections/collections_file.hpp"
#include "core/library_listing.hpp"
#include "core/settings_store.hpp"

namespace quillmere::automation {

// What a render job's target is resolved against.
struct TargetLibrary {
  std::string mockupsFolder;
  const std::vector<FileSetDto>& templateSets;  // the listing of the Mockups folder
  // The library's collections; needed only when the job names one.
  const collections::CollectionsFile* collections = nullptr;
  std::string defaultFormatId;  // the settings' defaultExportFormatId
  std::string defaultOutputRoot;
  const std::vector<ExportFormatPreset>& presets;
};

// The request's target: the collection (found by id, else by name ignoring
// case and surrounding blanks) and its PSDs set by set in listing order,
// each listed PSD once, with those no longer listed as `missing`; or the
// requested sets (by normalised path, else by name ignoring case, each
// once); then the format (the request's, else the default, by id, else by
// name ignoring case) and the output root (the request's when not blank,
// else the default). The error is the first that applies: collection or set
// not found, collection empty, format not found, output root missing.
std::variant<RenderTarget, JobError> resolve_render_target(const AutomationJob& job, const TargetLibrary& library);

}  // namespace quillmere::automation

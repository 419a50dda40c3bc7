#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/automation/automation_job.hpp"
#include "core/library_import.hpp"
#include "core/outcome.hpp"

namespace quillmere::automation {

inline constexpr const char* kNotAPsdMockup = "Not a PSD mockup: Mockup PSDs only takes .psd files";
inline constexpr const char* kNoLibraryRoot = "Choose a library root in Settings › Folders first.";

// An import into the library from an automation request, also used for the
// paths opened with the application.
struct ImportRequest {
  std::string libraryRoot;
  std::vector<std::string> paths;
  // "design-images", "mockup-images", "mockup-psds", or none for the
  // library each file belongs to.
  std::optional<std::string> target;
};

// One planned file copied (or not): its item, its number among the
// copies (1-based) and the copied path or the failure text.
struct ImportStep {
  const LibraryImportItemDto& item;
  std::size_t index;
  std::size_t planned;
  Outcome<std::string> copied;
};

struct ImportHooks {
  std::function<void(const ImportStep&)> onStep;
  // Asked before each copy; true stops the import where it is.
  std::function<bool()> stopped;
};

struct ImportOutcome {
  std::size_t planned = 0;  // files to copy
  std::vector<JobFileRecord> copied;
  std::vector<JobFileRecord> present;  // already in the library: not copied
  std::vector<JobFailure> failures;    // refused sources and failed copies
  std::vector<IgnoredFile> ignored;    // found inside a selected folder, not for this section
  bool stopped = false;
  // What the interface shows first: the first copied file, else the first
  // one already present.
  std::optional<std::string> focus;
};

// Plans the import, leaves out what the library already holds (same
// section, same size, same name ignoring case), ignores what a selected
// folder holds that does not belong in the chosen section, and copies the
// rest one by one. Fails without a library root ("Choose a library root in
// Settings › Folders first.") or when the library cannot be listed or the
// import cannot be planned.
Outcome<ImportOutcome> run_import(const ImportRequest& request, const ImportHooks& hooks);

// The path text inputs are compared by: trimmed, without a leading "\\?\",
// "/" separators, without trailing "/", lower-cased.
std::string comparable_input_path(std::string_view path);

}  // namespace quillmere::automation

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/automation_job_request.hpp"
#include "core/json_document.hpp"

namespace quillmere::automation {

enum class JobStatus { Pending, Running, Done, Cancelled };
std::string_view job_status_text(JobStatus status);  // "pending", "running", "done", "cancelled"

// A job-level error: its code (for example "collection-not-found") and the
// message the user reads.
struct JobError {
  std::string code;
  std::string message;
};

struct JobFailure {
  std::string inputPath;
  std::optional<std::string> templatePath;
  std::string message;
};

// One file a job made or found: a render's (design, PSD, written image), or
// an import's (source, library path) with its section and whether it was
// already there.
struct JobFileRecord {
  std::string inputPath;
  std::string templatePath;  // renders
  std::string outputPath;
  bool ok = true;
  std::string target;  // imports: "mockups", "designs" or "mockup-images"
  bool skipped = false;
};

struct IgnoredFile {
  std::string path;
  std::string message;
};

struct TemplateSetChoice {
  std::string path;
  std::string name;
  std::vector<std::string> psds;  // the PSDs this job renders, in order
};

// What a render job resolved to before it ran.
struct RenderTarget {
  std::optional<std::string> collectionId;
  std::optional<std::string> collectionName;
  std::vector<TemplateSetChoice> sets;
  std::vector<std::string> missing;  // the collection's PSDs no longer in the library
  std::string formatId;
  std::string formatName;
  std::string outputRoot;
};

// One job of the automation queue, as its card shows it.
struct AutomationJob {
  std::string id;
  AutomationJobRequest request;
  std::string kind;    // "import" or "render"
  std::string source;  // "cli" or "explorer"
  std::optional<std::string> collection;
  std::optional<std::string> libraryTarget;  // "mockup-images", "mockup-psds" or "design-images"
  JobStatus status = JobStatus::Pending;
  std::vector<std::string> paths;
  std::optional<RenderTarget> target;
  std::optional<std::size_t> total;  // none until known
  std::size_t finishedCount = 0;
  std::size_t succeededCount = 0;
  std::size_t failedCount = 0;
  std::size_t presentCount = 0;
  std::vector<IgnoredFile> ignored;
  std::string currentFile;
  int currentFilePercent = 0;
  std::vector<JobFailure> failures;
  std::vector<JobFileRecord> files;
  std::vector<std::string> outputPaths;
  std::optional<JobError> error;
  std::int64_t startedAt = 0;
  std::int64_t finishedAt = 0;

  bool finished() const { return status == JobStatus::Done || status == JobStatus::Cancelled; }
};

// A pending job made from a request: kind "import" for "import", else
// "render"; source "cli" for "cli", else "explorer"; the collection trimmed
// (blank is none); a library target only when it is one of the three; the
// inputs without empty texts and duplicates, order kept. A request that
// failed carries "job-unreadable" with its text; a render that names neither
// a collection nor sets carries "collection-not-found".
AutomationJob job_from_request(const AutomationJobRequest& request);

// The card's record: every field above, keys in camelCase.
Json to_json(const AutomationJob& job);

}  // namespace quillmere::automation

/*
 * Builds a job from a request and writes jobs out as JSON. job_from_request does not fail on odd
 * input: it falls back to defaults, drops what it does not recognise, and records a problem in the
 * job's own error field, so callers must look there before running the job. to_json writes the
 * same set of keys for each job, with null for what is absent.
 */
#include "core/automation/automation_job.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace quillmere::automation {
namespace {

constexpr std::string_view kNoTarget = "No collection or mockup set was selected for this run.";

// Any other target is dropped by job_from_request without an error, leaving libraryTarget empty.
bool is_library_target(std::string_view target) {
  return target == "mockup-images" || target == "mockup-psds" || target == "design-images";
}

// Keeps the first of equal paths and the given order: "a", "", "b", "a" becomes "a", "b". Paths
// are compared as text, so "a" and "./a" both stay.
std::vector<std::string> distinct_inputs(const std::vector<std::string>& inputs) {
  std::vector<std::string> paths;
  for (const std::string& input : inputs)
    if (!input.empty() && std::find(paths.begin(), paths.end(), input) == paths.end()) paths.push_back(input);
  return paths;
}

// Writes null for an empty optional, so the key stays present. Both branches are spelled as Json
// because the conditional operator needs a common type.
template <class T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json to_json(const RenderTarget& target) {
  Json sets = Json::array();
  // Only the number of PSDs in a set is written, not the list itself.
  for (const TemplateSetChoice& set : target.sets)
    sets.push_back({{"path", set.path}, {"name", set.name}, {"psdCount", set.psds.size()}});
  return {{"collectionId", optional_json(target.collectionId)},
          {"collectionName", optional_json(target.collectionName)},
          {"sets", std::move(sets)},
          {"missing", target.missing},
          {"formatId", target.formatId},
          {"formatName", target.formatName},
          {"outputRoot", target.outputRoot}};
}

}  // namespace

std::string_view job_status_text(JobStatus status) {
  switch (status) {
    case JobStatus::Pending:
      return "pending";
    case JobStatus::Running:
      return "running";
    case JobStatus::Done:
      return "done";
    case JobStatus::Cancelled:
      return "cancelled";
  }
  // Reached by a value without a case above, so a new status reads as "pending" until it gets its
  // own case.
  return "pending";
}

AutomationJob job_from_request(const AutomationJobRequest& request) {
  AutomationJob job;
  job.id = request.id;
  job.request = request;
  // Only the exact text "import" gives an import; everything else, an empty kind included, becomes
  // a render. The source works the same way, with "explorer" as the fallback.
  job.kind = request.kind == "import" ? "import" : "render";
  job.source = request.source == "cli" ? "cli" : "explorer";
  // A blank collection counts as none, which lets the check for a missing target below catch it.
  if (request.collection && !is_blank(*request.collection)) job.collection = trim_white_space(*request.collection);
  if (request.target && is_library_target(*request.target)) job.libraryTarget = *request.target;
  job.paths = distinct_inputs(request.inputs);
  const bool has_sets = request.sets && !request.sets->empty();
  // The request's own error goes first, because an unreadable request may lack a collection too
  // and would otherwise be reported as having no target. An import needs neither a collection nor
  // sets.
  if (request.error)
    job.error = JobError{"job-unreadable", *request.error};
  else if (job.kind == "render" && !job.collection && !has_sets)
    job.error = JobError{"collection-not-found", std::string(kNoTarget)};
  return job;
}

// The lists are built first and then moved into the result, so they must not be used after the
// return expression. The optional error is flattened into errorCode and errorMessage, which are
// null together. total may be null, whereas the other counts are written directly.
Json to_json(const AutomationJob& job) {
  Json failures = Json::array();
  for (const JobFailure& failure : job.failures)
    failures.push_back({{"inputPath", failure.inputPath},
                        {"templatePath", optional_json(failure.templatePath)},
                        {"message", failure.message}});
  Json files = Json::array();
  for (const JobFileRecord& file : job.files)
    files.push_back({{"inputPath", file.inputPath},
                     {"templatePath", file.templatePath},
                     {"outputPath", file.outputPath},
                     {"ok", file.ok},
                     {"target", file.target},
                     {"skipped", file.skipped}});
  Json ignored = Json::array();
  for (const IgnoredFile& file : job.ignored) ignored.push_back({{"path", file.path}, {"message", file.message}});
  return {{"id", job.id},
          {"kind", job.kind},
          {"source", job.source},
          {"collection", optional_json(job.collection)},
          {"libraryTarget", optional_json(job.libraryTarget)},
          {"status", job_status_text(job.status)},
          {"paths", job.paths},
          {"target", job.target ? to_json(*job.target) : Json(nullptr)},
          {"total", optional_json(job.total)},
          {"finishedCount", job.finishedCount},
          {"succeededCount", job.succeededCount},
          {"failedCount", job.failedCount},
          {"presentCount", job.presentCount},
          {"ignored", std::move(ignored)},
          {"currentFile", job.currentFile},
          {"currentFilePercent", job.currentFilePercent},
          {"failures", std::move(failures)},
          {"files", std::move(files)},
          {"outputPaths", job.outputPaths},
          {"errorCode", job.error ? Json(job.error->code) : Json(nullptr)},
          {"errorMessage", job.error ? Json(job.error->message) : Json(nullptr)},
          {"startedAt", job.startedAt},
          {"finishedAt", job.finishedAt}};
}

}  // namespace quillmere::automation

/*
 * Builds the JSON objects that report a job's course: discovery, the steps of each file, and a
 * closing result or error. The per-file lines start from the same common fields and add their own.
 * Keys for optional facts are mostly left out when there is nothing to tell, so readers must test
 * for them. The functions only return values and write nothing themselves.
 */
#include "core/automation/progress_lines.hpp"

namespace quillmere::automation {
namespace {

Json file_fields(std::string_view phase, const FileLine& file) {
  Json line = {{"type", "progress"},
               {"phase", phase},
               {"index", file.index},
               {"total", file.total},
               {"inputPath", file.inputPath}};
  if (file.templatePath) line["templatePath"] = *file.templatePath;
  return line;
}

}  // namespace

Json discovered_line(std::size_t total) {
  return {{"type", "progress"}, {"phase", "discovered"}, {"total", total}};
}

Json start_file_line(const FileLine& file) {
  return file_fields("start-file", file);
}

Json file_progress_line(const FileLine& file, int percent) {
  Json line = file_fields("file-progress", file);
  line["percent"] = percent;
  return line;
}

Json finish_file_line(const FileLine& file, bool ok, const std::optional<std::string>& error_message) {
  Json line = file_fields("finish-file", file);
  // Depends only on a path being present, so a failed file can carry one too.
  if (file.outputPath) line["outputPath"] = *file.outputPath;
  line["ok"] = ok;
  // An error text given together with success is dropped.
  if (!ok && error_message) line["errorMessage"] = *error_message;
  return line;
}

Json result_line(const AutomationJob& job, bool cancelled) {
  // All four conditions must hold: a cancelled run with no failures reports false, and so does a
  // job whose own error is set while failedCount is 0.
  const bool ok = job.failedCount == 0 && job.failures.empty() && !job.error && !cancelled;
  Json files = Json::array();
  const bool import = job.kind == "import";
  for (const JobFileRecord& file : job.files) {
    Json entry = {{"inputPath", file.inputPath}};
    // Renders name their template; imports carry `target` and `skipped` in its place.
    if (!import) entry["templatePath"] = file.templatePath;
    entry["outputPath"] = file.outputPath;
    entry["ok"] = file.ok;
    if (import) {
      entry["target"] = file.target;
      entry["skipped"] = file.skipped;
    }
    files.push_back(std::move(entry));
  }
  Json failures = Json::array();
  for (const JobFailure& failure : job.failures) {
    Json entry = {{"inputPath", failure.inputPath}};
    if (failure.templatePath) entry["templatePath"] = *failure.templatePath;
    entry["message"] = failure.message;
    failures.push_back(std::move(entry));
  }
  Json line = {{"type", "result"},
               {"ok", ok},
               {"total", job.total.value_or(0)},
               {"succeeded", job.succeededCount},
               {"failed", job.failedCount}};
  // Written only when true, so a missing key means the run was not cancelled.
  if (cancelled) line["cancelled"] = true;
  line["files"] = std::move(files);
  line["failures"] = std::move(failures);
  if (job.target && !job.target->missing.empty()) line["missing"] = job.target->missing;
  // Ignored files are listed for information and have no part in `ok`.
  if (!job.ignored.empty()) {
    Json ignored = Json::array();
    for (const IgnoredFile& file : job.ignored)
      ignored.push_back({{"inputPath", file.path}, {"message", file.message}});
    line["ignored"] = std::move(ignored);
  }
  return line;
}

Json error_line(const JobError& error) {
  // A fixed false lets a reader test the same key on result and error lines.
  return {{"type", "error"}, {"ok", false}, {"code", error.code}, {"message", error.message}};
}

}  // namespace quillmere::automation

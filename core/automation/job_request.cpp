#include "core/automation/job_request.hpp"

#include "core/automation/job_id.hpp"
#include "core/fs_paths.hpp"
#include "core/path_text.hpp"

namespace quillmere::automation {
namespace {

std::string id_from_file_name(const std::filesystem::path& path, std::int64_t now_ms) {
  const std::string name = path.filename().string();
  if (is_valid_utf8(name)) {
    std::string stem = stem_of(name);
    if (check_job_id(stem)) return stem;
  }
  return "unreadable-" + std::to_string(now_ms);
}

}  // namespace

AutomationJobRequest failed_request(std::string id, std::string kind, std::string source, std::string error) {
  AutomationJobRequest request;
  request.id = std::move(id);
  request.kind = std::move(kind);
  request.source = std::move(source);
  request.error = std::move(error);
  return request;
}

AutomationJobRequest request_from_job_file(const AutomationJobFile& job, const ResolveDesignInputs& resolve) {
  AutomationJobRequest request;
  request.id = job.id;
  request.kind = job.kind;
  request.source = job.source;
  request.collection = job.collection;
  request.target = job.target;
  request.sets = job.sets;
  request.formatId = job.formatId;
  request.outputRoot = job.outputRoot;
  if (job.kind != "render") {
    request.inputs = job.inputs;
    return request;
  }
  auto resolved = resolve(job.inputs);
  if (!resolved) return failed_request(job.id, job.kind, job.source, resolved.error());
  request.inputs = std::move(resolved).value();
  return request;
}

AutomationJobRequest request_for_job_path(const std::filesystem::path& path, std::int64_t now_ms,
                                          const ResolveDesignInputs& resolve) {
  auto job = read_job_file(path);
  if (!job) return failed_request(id_from_file_name(path, now_ms), "render", "cli", job.error());
  return request_from_job_file(job.value(), resolve);
}

}  // namespace quillmere::automation

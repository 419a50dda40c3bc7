/*
 * Builds requests from parsed job files. When a render's inputs cannot be resolved, the error
 * travels inside the returned request and not as a failed call, so the caller still gets the job's
 * id, kind and source.
 */
#include "core/automation/job_request.hpp"

namespace quillmere::automation {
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
  // The resolver is not called for other kinds.
  if (job.kind != "render") {
    request.inputs = job.inputs;
    return request;
  }
  auto resolved = resolve(job.inputs);
  // Starts from an empty request, so the optional fields copied above do not reach the failed one.
  if (!resolved) return failed_request(job.id, job.kind, job.source, resolved.error());
  request.inputs = std::move(resolved).value();
  return request;
}

}  // namespace quillmere::automation

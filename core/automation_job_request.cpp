/*
 * Writes an AutomationJobRequest as a JSON record, one key after the other.
 */
#include "core/automation_job_request.hpp"

namespace quillmere {
namespace {

// An explicit null keeps the key in the record, so a reader can tell an unset option from a value
// without testing whether the key exists.
template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

Json to_json(const AutomationJobRequest& request) {
  Json record = Json::object();
  record["id"] = request.id;
  record["kind"] = request.kind;
  record["source"] = request.source;
  record["inputs"] = request.inputs;
  record["collection"] = or_null(request.collection);
  record["target"] = or_null(request.target);
  record["sets"] = or_null(request.sets);
  record["formatId"] = or_null(request.formatId);
  record["outputRoot"] = or_null(request.outputRoot);
  if (request.error) record["error"] = *request.error;
  return record;
}

}  // namespace quillmere

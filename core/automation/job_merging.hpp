#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/automation/automation_job.hpp"
#include "core/automation_job_request.hpp"

namespace quillmere::automation {

// A set or folder text as jobs compare it: trimmed, backslashes turned into
// "/", trailing "/" removed, lower-cased when it starts with a drive letter.
std::string normalise_set_text(std::string_view text);

// Two file-manager requests with the same key become one job: kind,
// collection, library target, the normalised sets joined with "|", the
// format id and the normalised output root, joined with ":".
std::string merge_key(const AutomationJob& job);

// Adds the requests to the job list and returns how many changed it. A
// request without an id or with an id already listed is ignored; an
// error-free file-manager request whose key equals that of a pending,
// error-free file-manager job adds its inputs to it (duplicates skipped);
// every other request becomes a new pending job (job_from_request).
std::size_t merge_requests(std::vector<AutomationJob>& jobs, const std::vector<AutomationJobRequest>& requests);

}  // namespace quillmere::automation

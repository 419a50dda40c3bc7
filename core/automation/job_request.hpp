#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/automation/job_file.hpp"
#include "core/automation_job_request.hpp"
#include "core/outcome.hpp"

namespace quillmere::automation {

// Expands the files and folders a render job names into its design images
// (recursive, design images only): the sorted list, or the error text.
using ResolveDesignInputs = std::function<Outcome<std::vector<std::string>>(const std::vector<std::string>& paths)>;

// A request that failed: the given id, kind, source and error, no inputs and
// every other optional field empty.
AutomationJobRequest failed_request(std::string id, std::string kind, std::string source, std::string error);

// The request made from a valid job file: id, kind, source, collection,
// target, sets, formatId and outputRoot copied. A render's inputs are
// resolved; when that fails the result is a failed request carrying the
// resolution's text. An import's inputs are copied unchanged.
AutomationJobRequest request_from_job_file(const AutomationJobFile& job, const ResolveDesignInputs& resolve);

}  // namespace quillmere::automation

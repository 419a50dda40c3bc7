#pragma once

#include <cstddef>
#include <string_view>

#include "core/outcome.hpp"

namespace quillmere::automation {

// The longest job id, in bytes.
inline constexpr std::size_t MAX_JOB_ID_LENGTH = 64;

// A job id names the job's files in the job-files folder, so it is kept to
// 1 to 64 bytes of ASCII letters, digits, "-" and "_" (no dots, no
// separators). Checks run in this order, the first failure wins:
// "Automation job id must not be empty",
// "Automation job id '<id>' is longer than 64 characters",
// "Automation job id '<id>' may only contain letters, digits, '-' and '_'".
Outcome<void> check_job_id(std::string_view id);

}  // namespace quillmere::automation

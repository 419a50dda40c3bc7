/*
 * Rejects an unusable job id by testing its size first and then scanning its bytes up to the first
 * one outside the allowed set.
 */
#include "core/automation/job_id.hpp"

#include <string>

namespace quillmere::automation {
namespace {

// Explicit ASCII ranges keep the answer independent of the locale, which std::isalnum would not.
bool is_id_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

Outcome<void> check_job_id(std::string_view id) {
  if (id.empty()) return Failure{"Automation job id must not be empty"};
  const std::string quoted = "Automation job id '" + std::string(id) + "'";
  if (id.size() > MAX_JOB_ID_LENGTH)
    return Failure{quoted + " is longer than " + std::to_string(MAX_JOB_ID_LENGTH) + " characters"};
  for (const char c : id) {
    if (!is_id_byte(c)) return Failure{quoted + " may only contain letters, digits, '-' and '_'"};
  }
  return {};
}

}  // namespace quillmere::automation

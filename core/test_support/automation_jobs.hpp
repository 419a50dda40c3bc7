#pragma once

#include <string>

#include "core/automation_job_request.hpp"

namespace quillmere::test {

// A render job from the command-line tool with only its id set.
inline AutomationJobRequest render_job(std::string id) {
  AutomationJobRequest request;
  request.id = std::move(id);
  request.kind = "render";
  request.source = "cli";
  return request;
}

}  // namespace quillmere::test

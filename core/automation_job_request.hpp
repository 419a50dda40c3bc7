#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json_document.hpp"

namespace quillmere {

// A job queued for the automation window: a render or an import asked for by
// the command-line tool or a file-manager action.
struct AutomationJobRequest {
  std::string id;
  std::string kind;    // "render" or "import"
  std::string source;  // "cli" or "explorer"
  std::vector<std::string> inputs;
  std::optional<std::string> collection;
  std::optional<std::string> target;
  std::optional<std::vector<std::string>> sets;
  std::optional<std::string> formatId;
  std::optional<std::string> outputRoot;
  std::optional<std::string> error;  // present only when the request failed

  bool operator==(const AutomationJobRequest&) const = default;
};

// The record as the front end receives it: keys in declared order, absent
// optionals as null, and `error` left out unless the request failed.
Json to_json(const AutomationJobRequest& request);

}  // namespace quillmere

#pragma once

#include <optional>
#include <string>

#include "core/json_document.hpp"
#include "core/settings_store.hpp"

// Checks of record arguments, run before a command's body.
namespace quillmere::shell::checks {

// A whole settings record with the stored field types.
inline std::optional<std::string> settings_record(const Json& value) {
  auto settings = settings_from_json(value);
  if (!settings) return settings.error();
  return std::nullopt;
}

}  // namespace quillmere::shell::checks

/*
 * Reads environment variables in a way that keeps a variable set to the empty string distinct from
 * an unset one.
 */
#include "core/environment.hpp"

#include <cstdlib>

namespace quillmere {

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool env_is_one(const char* name) {
  auto value = env_value(name);
  return value && *value == "1";
}

}  // namespace quillmere

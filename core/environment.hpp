#pragma once

#include <optional>
#include <string>

namespace quillmere {

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> env_value(const char* name);

// True when the variable is set to exactly "1".
bool env_is_one(const char* name);

}  // namespace quillmere

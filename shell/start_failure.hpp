#pragma once

#include <string>

namespace quillmere::shell {

// Writes "error while running Quillmere: <reason>" to standard error and
// returns the exit status of a failed start, 1.
int fail_start(const std::string& reason);

}  // namespace quillmere::shell

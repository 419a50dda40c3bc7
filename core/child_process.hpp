#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "core/outcome.hpp"

namespace quillmere {

// How a started program ended, as far as it was waited for.
struct ChildExit {
  bool finished = false;  // false: still running when the wait ended
  int status = 0;         // exit status, or 128 + signal number
  std::string stderr_text;
};

// Starts `argv[0]` (looked up on PATH) with the given arguments, no shell in
// between, standard input from /dev/null and standard error captured. Waits
// at most `wait` for it to end; a program still running then is left to run
// and reaped when it ends. Fails only when the program cannot be started:
// "Failed to start '<program>': <reason>".
Outcome<ChildExit> run_child(const std::vector<std::string>& argv, std::chrono::milliseconds wait);

}  // namespace quillmere

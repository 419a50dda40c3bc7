#pragma once

#include <optional>
#include <string>

#include "cli/cli_error.hpp"

namespace quillmere::cli {

// How long the tool waits for the application.
struct WaitLimits {
  long first_line_ms = 30000;  // QUILLMERE_APP_WAIT_MS: from the start to the first progress line
  long idle_ms = 600000;       // QUILLMERE_APP_IDLE_MS: between two progress lines

  bool operator==(const WaitLimits&) const = default;
};

// The limits from the two variables' values (nothing: unset). A blank value
// counts as unset. The first-line wait must be a whole number from 500 to
// 600000, the idle wait a positive whole number; anything else is
// "invalid-args" naming the variable.
CliOutcome<WaitLimits> parse_wait_limits(const std::optional<std::string>& wait_ms,
                                         const std::optional<std::string>& idle_ms);

// The same over the process environment.
CliOutcome<WaitLimits> wait_limits_from_environment();

}  // namespace quillmere::cli

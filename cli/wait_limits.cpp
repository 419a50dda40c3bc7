/*
 * Takes the two wait limits from environment variables and checks their ranges. The parsing gets
 * the values as arguments, so it can run without the real environment. An unset or blank value
 * keeps the default of WaitLimits, and the first bad value ends the parsing.
 */
#include "cli/wait_limits.hpp"

#include <cstdlib>

#include "core/text.hpp"

namespace quillmere::cli {
namespace {

// A whole decimal number without sign, or nothing (also when it overflows).
std::optional<long> whole_number(const std::string& text) {
  // Twelve digits at most, up to 999999999999, fit a 64-bit long, so the sum below cannot overflow
  // there.
  if (text.empty() || text.size() > 12) return std::nullopt;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<std::string> environment_value(const char* name) {
  // The text is copied because a later change of the environment may invalidate the pointer.
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace

CliOutcome<WaitLimits> parse_wait_limits(const std::optional<std::string>& wait_ms,
                                         const std::optional<std::string>& idle_ms) {
  WaitLimits limits;
  if (wait_ms && !is_blank(*wait_ms)) {
    const auto value = whole_number(trim_white_space(*wait_ms));
    // Both ends are allowed: 500 and 600000 pass, 499 and 600001 do not.
    if (!value || *value < 500 || *value > 600000)
      return invalid_args("QUILLMERE_APP_WAIT_MS must be a number of milliseconds from 500 to 600000, not '" +
                          *wait_ms + "'");
    limits.first_line_ms = *value;
  }
  if (idle_ms && !is_blank(*idle_ms)) {
    const auto value = whole_number(trim_white_space(*idle_ms));
    if (!value || *value < 1)
      return invalid_args("QUILLMERE_APP_IDLE_MS must be a positive number of milliseconds, not '" + *idle_ms + "'");
    limits.idle_ms = *value;
  }
  return limits;
}

CliOutcome<WaitLimits> wait_limits_from_environment() {
  return parse_wait_limits(environment_value("QUILLMERE_APP_WAIT_MS"), environment_value("QUILLMERE_APP_IDLE_MS"));
}

}  // namespace quillmere::cli

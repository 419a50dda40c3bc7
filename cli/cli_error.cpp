/*
 * Maps the stable text of a failure code to the exit status a script sees, by exact,
 * case-sensitive comparison.
 */
#include "cli/cli_error.hpp"

#include <array>

namespace quillmere::cli {

int exit_code_for(std::string_view code) {
  static constexpr std::array<std::string_view, 9> NOT_FOUND = {
      "collection-not-found", "collection-empty", "set-not-found",    "format-not-found", "output-root-missing",
      "library-root-missing", "input-not-found",  "no-design-images", "no-inputs"};
  if (code == "invalid-args") return 2;
  for (std::string_view candidate : NOT_FOUND)
    if (code == candidate) return 3;
  if (code == "app-not-found" || code == "app-launch-failed" || code == "app-timeout") return 5;
  if (code == "cancelled" || code == "interrupted") return 130;
  // A code found in none of the lists still ends the run as a failure, not as 0.
  return 1;
}

}  // namespace quillmere::cli

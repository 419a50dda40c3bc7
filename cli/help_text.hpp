#pragma once

#include <optional>
#include <string>

namespace quillmere::cli {

// The short usage printed by "quillmere --help".
std::string overview_help();

// The help of one command ("render", "library add", ...) or of a command
// group ("library", "settings"): its options and an example. Nothing for an
// unknown name.
std::optional<std::string> command_help(const std::string& command);

}  // namespace quillmere::cli

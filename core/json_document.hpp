#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "core/outcome.hpp"

namespace quillmere {

// Records keep their declared key order across every boundary.
using Json = nlohmann::ordered_json;

// Pretty-printed with two-space indentation and no final line break; strings
// that are not valid UTF-8 have the bad bytes replaced by U+FFFD.
std::string to_pretty_json(const Json& value);

// Compact form, one line, for registries, markers and log lines.
std::string to_compact_json(const Json& value);

// Writes a document the shell serialises itself: creates the parent folders
// and replaces the target through a temporary file (replace_file), so a
// crash never leaves half a document. Failures are
// "Failed to write '<path>': <reason>".
Outcome<void> write_json_document(const std::filesystem::path& target, const Json& value);

}  // namespace quillmere

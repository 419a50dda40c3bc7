#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/outcome.hpp"

namespace quillmere::automation {

// Writes JSON text someone else formatted, byte for byte, replacing the file.
// The text is parsed first and nothing is written when it is not JSON. The
// bytes go to "<name>.partial" beside the target, which is then renamed over
// it, so a reader polling the file never sees half of it. Failures, with
// `label` naming the document:
//   "Invalid <label> JSON: <parser message>"
//   "Failed to create directory for <label>: <reason>"
//   "Failed to write <label> '<path>': <reason>"
Outcome<void> write_json_text(const std::filesystem::path& path, std::string_view text, const std::string& label);

}  // namespace quillmere::automation

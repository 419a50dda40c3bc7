#pragma once

#include <optional>
#include <string>

#include "core/outcome.hpp"

namespace quillmere {

// "collections.json" in the library root: the front end's text, stored as it
// is. Reading yields nothing for a blank root or a missing file.
Outcome<std::optional<std::string>> read_library_collections(const std::string& library_root);

// Writes the text in place after checking it is JSON; the root must exist.
Outcome<void> write_library_collections(const std::string& library_root, const std::string& json);

}  // namespace quillmere

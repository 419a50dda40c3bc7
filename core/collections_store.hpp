#pragma once

#include <optional>
#include <string>

#include "core/outcome.hpp"

namespace quillmere {

// "collections.json" in the library root: the front end's text, stored as it
// is. Reading yields nothing for a blank root or a missing file.
Outcome<std::optional<std::string>> read_library_collections(const std::string& library_root);

// Writes the text after checking it is JSON, through a temporary file; the
// root must exist. A file there that does not parse is kept as
// "collections.json.corrupt-<ms>"; the result is then the sentence saying so.
Outcome<std::optional<std::string>> write_library_collections(const std::string& library_root, const std::string& json);

}  // namespace quillmere

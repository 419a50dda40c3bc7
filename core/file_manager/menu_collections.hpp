#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/outcome.hpp"

namespace quillmere::file_manager {

// One collection offered as a "Render with" action.
struct CollectionMenuEntry {
  std::string id;
  std::string name;  // trimmed
  bool operator==(const CollectionMenuEntry&) const = default;
};

// The collections of a "collections.json" text, in menu order (name lower-cased,
// then id). Blank text is an empty list; text that is not JSON fails with
// "collections.json is not valid JSON: <parser's message> (<path>)". Entries
// with an invalid id, a blank name, or an id or name (ignoring case) already
// taken are left out.
Outcome<std::vector<CollectionMenuEntry>> menu_collections_from_text(std::string_view text,
                                                                     const std::filesystem::path& path);

// The collections of the current library root; none without a root or a file.
// A file that cannot be read fails with "Failed to read collections '<path>':
// <reason>".
Outcome<std::vector<CollectionMenuEntry>> read_menu_collections(const std::filesystem::path& app_data);

}  // namespace quillmere::file_manager

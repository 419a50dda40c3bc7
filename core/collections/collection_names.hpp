#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/collections/collections_file.hpp"

namespace quillmere::collections {

inline constexpr std::size_t kMaxNameCharacters = 120;

// The key names are compared by for uniqueness and for listing: trimmed and
// lower-cased (Unicode lower case of UTF-8).
std::string name_key(std::string_view name);

// Unicode characters (code points) in UTF-8 text; an invalid sequence counts
// as one.
std::size_t character_count(std::string_view text);

// The collections in listing order: by name_key, then by id, both compared
// by code point.
std::vector<Collection> sorted_collections(std::vector<Collection> collections);

}  // namespace quillmere::collections

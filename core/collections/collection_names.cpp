#include "core/collections/collection_names.hpp"

#include <algorithm>

#include "core/fs_paths.hpp"
#include "core/path_text.hpp"
#include "core/text.hpp"

namespace quillmere::collections {

std::string name_key(std::string_view name) {
  return unicode_lower(trim_white_space(name));
}

std::size_t character_count(std::string_view text) {
  const std::string valid = utf8_lossy(text);
  return static_cast<std::size_t>(
      std::count_if(valid.begin(), valid.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::vector<Collection> sorted_collections(std::vector<Collection> collections) {
  std::vector<std::pair<std::string, Collection>> keyed;
  keyed.reserve(collections.size());
  for (Collection& collection : collections) {
    std::string key = name_key(collection.name);
    keyed.emplace_back(std::move(key), std::move(collection));
  }
  // UTF-8 bytes compare in code point order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second.id < b.second.id;
  });
  std::vector<Collection> sorted;
  sorted.reserve(keyed.size());
  for (auto& entry : keyed) sorted.push_back(std::move(entry.second));
  return sorted;
}

}  // namespace quillmere::collections

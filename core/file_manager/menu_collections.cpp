/*
 * Loads the collections that the menu offers, from the library root down to a sorted list of id
 * and name pairs. read_menu_collections finds and reads the file, then hands its text to
 * menu_collections_from_text, which can also be called alone.
 */
#include "core/file_manager/menu_collections.hpp"

#include <system_error>

#include "core/collections/collection_names.hpp"
#include "core/collections/collections_file.hpp"
#include "core/fs_paths.hpp"
#include "core/path_text.hpp"
#include "core/settings_store.hpp"
#include "core/text.hpp"

namespace quillmere::file_manager {

Outcome<std::vector<CollectionMenuEntry>> menu_collections_from_text(std::string_view text,
                                                                     const std::filesystem::path& path) {
  // Must come before the JSON check, since blank text is not valid JSON and would be reported as a
  // failure.
  if (is_blank(text)) return std::vector<CollectionMenuEntry>{};
  // The parsed value is not kept: this pass only picks the error message, and parse_collections
  // reads the text again.
  if (auto parsed = parse_json(text); !parsed)
    return Failure{"collections.json is not valid JSON: " + parsed.error() + " (" + path_text(path) + ")"};
  auto file = collections::parse_collections(text);
  if (!file) return Failure{file.error() + " (" + path_text(path) + ")"};
  std::vector<CollectionMenuEntry> entries;
  for (auto& collection : collections::sorted_collections(std::move(file.value().collections)))
    entries.push_back({std::move(collection.id), std::move(collection.name)});
  return entries;
}

Outcome<std::vector<CollectionMenuEntry>> read_menu_collections(const std::filesystem::path& app_data) {
  auto root = resolve_current_library_root(app_data);
  if (!root) return Failure{root.error()};
  if (!root.value()) return std::vector<CollectionMenuEntry>{};
  const auto path = *root.value() / "collections.json";
  std::error_code error;
  // When the check itself fails, the code goes on to the read, so a failure is reported there
  // instead of passing for an empty list.
  if (!std::filesystem::exists(path, error) && !error) return std::vector<CollectionMenuEntry>{};
  auto text = read_whole_file(path);
  if (!text) return Failure{"Failed to read collections '" + path_text(path) + "': " + text.error()};
  return menu_collections_from_text(text.value(), path);
}

}  // namespace quillmere::file_manager

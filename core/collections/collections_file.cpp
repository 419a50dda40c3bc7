#include "core/collections/collections_file.hpp"

#include <optional>
#include <set>

#include "core/collections/collection_id.hpp"
#include "core/collections/collection_names.hpp"
#include "core/collections/psd_path.hpp"
#include "core/fs_paths.hpp"
#include "core/json_document.hpp"
#include "core/text.hpp"

namespace quillmere::collections {
namespace {

std::vector<std::string> read_psds(const Json& entry) {
  std::vector<std::string> psds;
  const auto list = entry.find("psds");
  if (list == entry.end() || !list->is_array()) return psds;
  std::set<std::string> seen;
  for (const Json& item : *list) {
    if (!item.is_string()) continue;
    auto path = normalise_psd_path(item.get_ref<const std::string&>());
    if (path && seen.insert(psd_path_key(*path)).second) psds.push_back(std::move(*path));
  }
  return psds;
}

// The entry as a collection, or none when it cannot be one on its own.
std::optional<Collection> read_collection(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto id = entry.find("id");
  const auto name = entry.find("name");
  if (id == entry.end() || !id->is_string() || !is_valid_collection_id(id->get_ref<const std::string&>()))
    return std::nullopt;
  if (name == entry.end() || !name->is_string() || is_blank(name->get_ref<const std::string&>())) return std::nullopt;
  return Collection{id->get<std::string>(), trim_white_space(name->get_ref<const std::string&>()), read_psds(entry)};
}

}  // namespace

Outcome<CollectionsFile> parse_collections(std::string_view text) {
  CollectionsFile file;
  if (is_blank(text)) return file;
  auto document = parse_json(text);
  if (!document) return Failure{"collections.json is not valid JSON (" + document.error() + ")"};
  const Json& root = document.value();
  if (!root.is_object()) return file;
  const auto list = root.find("collections");
  if (list == root.end() || !list->is_array()) return file;

  std::set<std::string> ids;
  std::set<std::string> names;
  for (const Json& entry : *list) {
    auto collection = read_collection(entry);
    if (!collection || ids.count(collection->id) != 0 || names.count(name_key(collection->name)) != 0) continue;
    ids.insert(collection->id);
    names.insert(name_key(collection->name));
    file.collections.push_back(std::move(*collection));
  }
  return file;
}

std::string serialize_collections(const CollectionsFile& file) {
  Json list = Json::array();
  for (const Collection& collection : file.collections)
    list.push_back(Json{{"id", collection.id}, {"name", collection.name}, {"psds", collection.psds}});
  return to_pretty_json(Json{{"version", file.version}, {"collections", std::move(list)}}) + "\n";
}

}  // namespace quillmere::collections

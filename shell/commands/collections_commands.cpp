#include "shell/commands/collections_commands.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/collections/collection_colour.hpp"
#include "core/collections/collection_edits.hpp"
#include "core/collections/collection_id.hpp"
#include "core/collections/collection_names.hpp"
#include "core/collections/collections_file.hpp"
#include "core/collections_store.hpp"
#include "shell/command_args.hpp"
#include "shell/commands/command_results.hpp"

namespace quillmere::shell {
namespace {

using namespace results;
using namespace quillmere::collections;

constexpr std::string_view kChangedEvent = "collections-changed";

// One kind of edit: its fields and how it applies. Fields are checked before
// the edit applies, so `apply` reads them without further checks.
struct EditField {
  std::string_view key;
  bool text_list;  // else text
  bool optional;
};
struct EditKind {
  std::string_view op;
  std::vector<EditField> fields;
  Outcome<CollectionEdit> (*apply)(const CollectionsFile& file, const Json& edit);
};

std::vector<std::string> psds_of(const Json& edit) {
  const auto found = edit.find("psds");
  if (found == edit.end()) return {};
  return found->get<std::vector<std::string>>();
}

const std::string& text_of(const Json& edit, std::string_view key) {
  return edit.find(key)->get_ref<const std::string&>();
}

const std::vector<EditKind>& edit_kinds() {
  static const std::vector<EditKind> kinds = {
      {"create",
       {{"name", false, false}, {"psds", true, true}},
       [](const CollectionsFile& file, const Json& edit) {
         return create_collection(file, text_of(edit, "name"), psds_of(edit), new_collection_id());
       }},
      {"rename",
       {{"id", false, false}, {"name", false, false}},
       [](const CollectionsFile& file, const Json& edit) {
         return rename_collection(file, text_of(edit, "id"), text_of(edit, "name"));
       }},
      {"delete",
       {{"id", false, false}},
       [](const CollectionsFile& file, const Json& edit) { return delete_collection(file, text_of(edit, "id")); }},
      {"addPsds",
       {{"id", false, false}, {"psds", true, false}},
       [](const CollectionsFile& file, const Json& edit) {
         return add_psds(file, text_of(edit, "id"), psds_of(edit));
       }},
      {"removePsds",
       {{"id", false, false}, {"psds", true, false}},
       [](const CollectionsFile& file, const Json& edit) {
         return remove_psds(file, text_of(edit, "id"), psds_of(edit));
       }},
      {"replacePath",
       {{"oldPath", false, false}, {"newPath", false, false}},
       [](const CollectionsFile& file, const Json& edit) {
         return replace_psd_path(file, text_of(edit, "oldPath"), text_of(edit, "newPath"));
       }},
      {"removePaths",
       {{"psds", true, false}},
       [](const CollectionsFile& file, const Json& edit) -> Outcome<CollectionEdit> {
         return remove_psd_paths(file, psds_of(edit));
       }},
  };
  return kinds;
}

const EditKind* find_kind(const Json& edit) {
  const auto op = edit.find("op");
  if (op == edit.end() || !op->is_string()) return nullptr;
  for (const EditKind& kind : edit_kinds())
    if (kind.op == op->get_ref<const std::string&>()) return &kind;
  return nullptr;
}

bool is_text_list(const Json& value) {
  if (!value.is_array()) return false;
  for (const Json& item : value)
    if (!item.is_string()) return false;
  return true;
}

std::optional<std::string> check_edit(const Json& edit) {
  const EditKind* kind = find_kind(edit);
  if (!kind) {
    std::string expected;
    for (const EditKind& known : edit_kinds())
      expected += (expected.empty() ? "`" : ", `") + std::string(known.op) + "`";
    return "`op` must be one of " + expected;
  }
  for (const EditField& field : kind->fields) {
    const std::string key(field.key);
    const auto found = edit.find(key);
    if (found == edit.end()) {
      if (field.optional) continue;
      return "missing `" + key + "` for `" + std::string(kind->op) + "`";
    }
    if (field.text_list ? !is_text_list(*found) : !found->is_string())
      return "`" + key + "` must be " + (field.text_list ? "a list of strings" : "a string");
  }
  return std::nullopt;
}

// The collections as the shelf lists them: sorted, each with its colour.
Json listing(const CollectionsFile& file) {
  Json list = Json::array();
  for (const Collection& collection : sorted_collections(file.collections))
    list.push_back(Json{{"id", collection.id},
                        {"name", collection.name},
                        {"psds", collection.psds},
                        {"colour", collection_colour(collection.id)}});
  return list;
}

// The library's collections, normalised; a missing file or a blank root is
// an empty file.
Outcome<CollectionsFile> load(const std::string& library_root) {
  auto text = read_library_collections(library_root);
  if (!text) return Failure{text.error()};
  return parse_collections(text.value().value_or(""));
}

Result edit_collections(ShellServices& services, const std::string& library_root, const Json& request) {
  auto file = load(library_root);
  if (!file) return Failure{file.error()};
  auto edit = find_kind(request)->apply(file.value(), request);
  if (!edit) return Failure{edit.error()};
  if (edit.value().changed) {
    if (auto written = write_library_collections(library_root, serialize_collections(edit.value().file)); !written)
      return Failure{written.error()};
    services.events.emit_all(kChangedEvent, nullptr);
  }
  return json(Json{{"message", edit.value().message},
                   {"changed", edit.value().changed},
                   {"collections", listing(edit.value().file)}});
}

}  // namespace

void register_collections_commands(CommandRegistry& registry, ShellServices& services) {
  registry.add({"load_collections",
                {{"libraryRoot", ArgType::Text}},
                RunOn::CommandThread,
                [](const CommandArgs& args) -> Result {
                  auto file = load(args.text("libraryRoot"));
                  if (!file) return Failure{file.error()};
                  return json(Json{{"version", file.value().version}, {"collections", listing(file.value())}});
                }});
  // On the command thread, one request after another: each edit reads the
  // file its predecessor wrote.
  registry.add({"edit_collections",
                {{"libraryRoot", ArgType::Text}, {"edit", ArgType::Object, check_edit}},
                RunOn::CommandThread,
                [&services](const CommandArgs& args) {
                  return edit_collections(services, args.text("libraryRoot"), args.value("edit"));
                }});
}

}  // namespace quillmere::shell

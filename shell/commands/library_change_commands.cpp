/*
 * Registers the commands that change a library: planning and carrying out imports, renaming,
 * duplicating and deleting mockups and designs, and reading or writing collections. Each entry
 * names a command, lists its typed arguments and gives a body that passes them to a core function
 * and wraps the outcome as a reply. Arguments with inner structure also carry a check function,
 * which lets the body unwrap the parsed value without an error branch. The bodies capture nothing,
 * so whatever they need arrives in the arguments.
 */
#include "core/collections_store.hpp"
#include "core/library_edits.hpp"
#include "core/library_import.hpp"
#include "shell/command_args.hpp"
#include "shell/commands/command_results.hpp"
#include "shell/commands/library_commands.hpp"

namespace quillmere::shell {
namespace {

using namespace results;

// Parses the item only to learn whether it is valid and throws the result away;
// import_library_item parses it again. Returns the parser's error text, or nothing when the item
// is good.
std::optional<std::string> check_import_item(const Json& value) {
  auto item = import_item_from_json(value);
  if (!item) return item.error();
  return std::nullopt;
}

// Reads the value as a string without testing its type, so attach it to a Text argument only. The
// accepted names are written out by hand in the message and must be kept in step with
// import_target_from_text.
std::optional<std::string> check_import_target(const Json& value) {
  if (!import_target_from_text(value.get<std::string>()))
    return "unknown variant `" + value.get<std::string>() + "`: expected `mockups`, `designs` or `mockup-images`";
  return std::nullopt;
}

// Shared by both prepare commands, so that a plan or its error takes the same form in either
// reply.
Result plan_result(const Outcome<LibraryImportPlanDto>& plan) {
  if (!plan) return Failure{plan.error()};
  return json(to_json(plan.value()));
}

void register_import(CommandRegistry& registry) {
  registry.add({"prepare_library_import",
                {{"libraryRoot", ArgType::Text}, {"sourcePaths", ArgType::TextList}},
                RunOn::CommandThread,
                [](const CommandArgs& args) {
                  // No destination is named here, so the planner receives nullopt. The command
                  // below calls the same planner with an explicit choice.
                  return plan_result(
                      prepare_library_import(args.text("libraryRoot"), args.text_list("sourcePaths"), std::nullopt));
                }});
  registry.add({"prepare_library_import_to",
                {{"libraryRoot", ArgType::Text},
                 {"sourcePaths", ArgType::TextList},
                 {"imageDestination", ArgType::Text, check_import_target}},
                RunOn::CommandThread,
                [](const CommandArgs& args) {
                  // The parsed target goes in as it is. An unknown name would turn into an empty
                  // value, which reads the same as the call above that names no destination;
                  // check_import_target refuses such names first.
                  return plan_result(prepare_library_import(args.text("libraryRoot"), args.text_list("sourcePaths"),
                                                            import_target_from_text(args.text("imageDestination"))));
                }});
  registry.add({"import_library_item",
                {{"libraryRoot", ArgType::Text}, {"item", ArgType::Object, check_import_item}},
                RunOn::CommandThread,
                [](const CommandArgs& args) {
                  // value() has no error branch because check_import_item has already parsed this
                  // same item. Removing the check from the argument list would let a bad item
                  // reach this line.
                  return json_or_failure(
                      import_library_item(args.text("libraryRoot"), import_item_from_json(args.value("item")).value()));
                }});
  registry.add({"import_template_set",
                {{"libraryRoot", ArgType::Text}, {"sourcePath", ArgType::Text}},
                RunOn::CommandThread,
                [](const CommandArgs& args) -> Result {
                  // The Result return type is spelled out because the two returns have different
                  // types, Failure and a JSON value, and a lambda can't deduce one type from both.
                  auto set = import_template_set(args.text("libraryRoot"), args.text("sourcePath"));
                  if (!set) return Failure{set.error()};
                  // The second argument, "psdFiles", is the same one list_template_sets passes, so
                  // both commands describe a template set in the same form.
                  return json(to_json(set.value(), "psdFiles"));
                }});
  registry.add({"store_mockup_image_bytes",
                {{"libraryRoot", ArgType::Text}, {"name", ArgType::Text}, {"bytes", ArgType::Bytes}},
                RunOn::CommandThread,
                [](const CommandArgs& args) {
                  return json_or_failure(
                      store_mockup_image_bytes(args.text("libraryRoot"), args.text("name"), args.bytes("bytes")));
                }});
}

// Mockups and designs have matching trios of rename, duplicate and delete. Rename and duplicate
// answer with the value the core function returns, through json_or_failure, while the deletes have
// no value to hand back and go through done_or_failure. Each call passes the root along with the
// path.
void register_edits(CommandRegistry& registry) {
  registry.add({"rename_library_mockup",
                {{"libraryRoot", ArgType::Text}, {"path", ArgType::Text}, {"nextName", ArgType::Text}},
                RunOn::CommandThread,
                [](const CommandArgs& args) {
                  return json_or_failure(
                      rename_library_mockup(args.text("libraryRoot"), args.text("path"), args.text("nextName")));
                }});
  registry.add({"duplicate_library_mockup",
                {{"libraryRoot", ArgType::Text}, {"path", ArgType::Text}},
                RunOn::CommandThread,
                [](const CommandArgs& args) {
                  return json_or_failure(duplicate_library_mockup(args.text("libraryRoot"), args.text("path")));
                }});
  registry.add({"delete_library_mockup",
                {{"libraryRoot", ArgType::Text}, {"path", ArgType::Text}},
                RunOn::CommandThread,
                [](const CommandArgs& args) {
                  return done_or_failure(delete_library_mockup(args.text("libraryRoot"), args.text("path")));
                }});
  registry.add({"rename_design_file",
                {{"root", ArgType::Text}, {"path", ArgType::Text}, {"nextName", ArgType::Text}},
                RunOn::CommandThread,
                [](const CommandArgs& args) {
                  return json_or_failure(
                      rename_design_file(args.text("root"), args.text("path"), args.text("nextName")));
                }});
  registry.add({"duplicate_design_file",
                {{"root", ArgType::Text}, {"path", ArgType::Text}},
                RunOn::CommandThread,
                [](const CommandArgs& args) {
                  return json_or_failure(duplicate_design_file(args.text("root"), args.text("path")));
                }});
  registry.add({"delete_design_file",
                {{"root", ArgType::Text}, {"path", ArgType::Text}},
                RunOn::CommandThread,
                [](const CommandArgs& args) {
                  return done_or_failure(delete_design_file(args.text("root"), args.text("path")));
                }});
}

void register_collections(CommandRegistry& registry) {
  registry.add(
      {"read_library_collections", {{"libraryRoot", ArgType::Text}}, RunOn::CommandThread, [](const CommandArgs& args) {
         return json_or_null(read_library_collections(args.text("libraryRoot")));
       }});
  registry.add({"write_library_collections",
                {{"libraryRoot", ArgType::Text}, {"json", ArgType::Text}},
                RunOn::CommandThread,
                [](const CommandArgs& args) {
                  // The "json" argument is declared as Text, so the collections arrive as one
                  // string and are handed on without being parsed here.
                  return json_or_null(write_library_collections(args.text("libraryRoot"), args.text("json")));
                }});
}

}  // namespace

// Takes no services, unlike register_library_commands: none of these bodies emits events or
// touches a window.
void register_library_change_commands(CommandRegistry& registry) {
  register_import(registry);
  register_edits(registry);
  register_collections(registry);
}

}  // namespace quillmere::shell

/*
 * Registers the commands for stored settings and export formats, library and design listings, file
 * reads, rendered output and the list of generated files. The bodies are thin: they pull typed
 * arguments, call a core function and turn its outcome into a reply. Those that work on
 * application data run inside with_app_data, which supplies the folder and whose result becomes
 * the command's result. Record arguments are parsed once by a check and again in the body.
 * Deleting a rendered file also emits an event through the shared hub.
 */
#include "shell/commands/library_commands.hpp"

#include "core/app_data_dir.hpp"
#include "core/fs_paths.hpp"
#include "core/generated_registry.hpp"
#include "core/library_listing.hpp"
#include "core/rendered_files.hpp"
#include "core/settings_store.hpp"
#include "shell/command_args.hpp"
#include "shell/commands/command_results.hpp"
#include "shell/commands/record_checks.hpp"

namespace quillmere::shell {
namespace {

using namespace results;

// The presets argument is declared as Any, so this parse is what decides whether its shape is
// acceptable. The parsed list is dropped, and write_export_formats builds it again.
std::optional<std::string> check_presets(const Json& value) {
  auto presets = presets_from_json(value);
  if (!presets) return presets.error();
  return std::nullopt;
}

void register_settings(CommandRegistry& registry) {
  registry.add({"read_settings", {}, RunOn::CommandThread, [](const CommandArgs&) {
                  return with_app_data([](const fs::path& app_data) -> Result {
                    // The outcome has two layers: a failed read gives an error, while a read that
                    // works but finds no settings gives an empty optional. The second case is
                    // answered with null, so a caller can tell "nothing stored" from "could not
                    // read".
                    auto settings = read_settings(app_data);
                    if (!settings) return Failure{settings.error()};
                    return json(settings.value() ? to_json(*settings.value()) : Json(nullptr));
                  });
                }});
  registry.add({"write_settings",
                {{"settings", ArgType::Object, checks::settings_record}},
                RunOn::CommandThread,
                [](const CommandArgs& args) {
                  // The inner lambda borrows args by reference, so it has to run before the
                  // command body returns and must not be kept for later.
                  return with_app_data([&](const fs::path& app_data) {
                    // value() relies on checks::settings_record having accepted this record. The
                    // check and the body must go on using the same parser, settings_from_json, for
                    // that to hold.
                    return done_or_failure(
                        write_settings(app_data, settings_from_json(args.value("settings")).value()));
                  });
                }});
  registry.add({"default_library_root", {}, RunOn::CommandThread, [](const CommandArgs&) {
                  return with_app_data(
                      [](const fs::path& app_data) { return json_or_failure(prepare_default_library_root(app_data)); });
                }});
  registry.add({"read_export_formats", {}, RunOn::CommandThread, [](const CommandArgs&) {
                  return with_app_data([](const fs::path& app_data) -> Result {
                    // Same two layers as read_settings: an error is a failure, and absent presets
                    // become null. The built-in presets are not filled in here;
                    // load_export_presets is the command that answers with the effective list.
                    auto presets = read_export_formats(app_data);
                    if (!presets) return Failure{presets.error()};
                    return json(presets.value() ? to_json(*presets.value()) : Json(nullptr));
                  });
                }});
  registry.add({"write_export_formats",
                {{"presets", ArgType::Any, check_presets}},
                RunOn::CommandThread,
                [](const CommandArgs& args) {
                  return with_app_data([&](const fs::path& app_data) {
                    // check_presets has already parsed this value successfully, so the list can be
                    // unwrapped directly.
                    return json_or_null(
                        write_export_formats(app_data, presets_from_json(args.value("presets")).value()));
                  });
                }});
}

void register_listings(CommandRegistry& registry) {
  registry.add({"list_template_sets",
                {{"libraryRoot", ArgType::Text}},
                RunOn::CommandThread,
                [](const CommandArgs& args) -> Result {
                  auto sets = list_template_sets(args.text("libraryRoot"));
                  if (!sets) return Failure{sets.error()};
                  // to_json takes the name for the file list as an argument: "psdFiles" for
                  // template sets here, "designFiles" for design sets below. The front end sees
                  // these names, so changing one changes the reply format.
                  return json(to_json(sets.value(), "psdFiles"));
                }});
  registry.add({"list_design_sets",
                {{"designRoot", ArgType::Text}},
                RunOn::CommandThread,
                [](const CommandArgs& args) -> Result {
                  auto sets = list_design_sets(args.text("designRoot"));
                  if (!sets) return Failure{sets.error()};
                  return json(to_json(sets.value(), "designFiles"));
                }});
  registry.add(
      {"list_psd_files", {{"folderPath", ArgType::Text}}, RunOn::CommandThread, [](const CommandArgs& args) -> Result {
         auto files = list_psd_files(args.text("folderPath"));
         if (!files) return Failure{files.error()};
         return json(to_json(files.value()));
       }});
  registry.add({"file_exists", {{"path", ArgType::Text}}, RunOn::CommandThread, [](const CommandArgs& args) {
                  // A missing file is an ordinary answer, not a failure, so the result is wrapped
                  // directly with no error branch.
                  return json(file_exists(args.text("path")));
                }});
  // Runs in the background, unlike the other commands registered here, because it reads a whole
  // file and a large one would hold up the command thread.
  registry.add(
      {"read_binary_file", {{"path", ArgType::Text}}, RunOn::Background, [](const CommandArgs& args) -> Result {
         auto bytes = read_whole_file(args.text("path"));
         if (!bytes) return Failure{bytes.error()};
         // The contents are moved into RawBytes and not into a Json value, so the reply carries
         // plain bytes with no JSON encoding.
         return CommandValue{RawBytes{std::move(bytes.value())}};
       }});
}

// The event hub is kept by reference inside the delete command, so it must outlive the registry's
// use of that command.
void register_rendered_files(CommandRegistry& registry, EventHub& events) {
  registry.add({"write_rendered_file",
                {{"outputRoot", ArgType::Text}, {"relativePath", ArgType::Text}, {"bytes", ArgType::Bytes}},
                RunOn::CommandThread,
                [](const CommandArgs& args) {
                  return json_or_failure(
                      write_rendered_bytes(args.text("outputRoot"), args.text("relativePath"), args.bytes("bytes")));
                }});
  // Declares no arguments because everything travels in the request body: one binary frame that
  // decodes to the output root, the relative path and the payload. The raw_body flag at the end
  // marks the command as taking such a body.
  registry.add({"write_rendered_file_raw",
                {},
                RunOn::CommandThread,
                [](const CommandArgs& args) -> Result {
                  // Tested before decoding, so a call that sends ordinary JSON arguments gets a
                  // message about the body form and not a frame decoding error.
                  if (!args.raw_body_is_binary()) return Failure{"write_rendered_file_raw expects a raw request body"};
                  auto frame = decode_rendered_frame(args.raw_body());
                  if (!frame) return Failure{frame.error()};
                  // Ends in the same write_rendered_bytes as write_rendered_file, so both ways of
                  // sending the bytes follow the same path rules and answer alike.
                  return json_or_failure(write_rendered_bytes(frame.value().outputRoot, frame.value().relativePath,
                                                              frame.value().payload));
                },
                /*raw_body=*/true});
  registry.add({"delete_rendered_file",
                {{"outputRoot", ArgType::Text}, {"path", ArgType::Text}},
                RunOn::CommandThread,
                [&events](const CommandArgs& args) {
                  auto deleted = delete_rendered_file(args.text("outputRoot"), args.text("path"));
                  // Sent only after a successful delete, so a refused one causes no refresh. The
                  // payload is null: listeners learn that something changed, not what, and have to
                  // list the files again.
                  if (deleted) events.emit_all("generated-files-changed", nullptr);
                  return done_or_failure(deleted);
                }});
  registry.add({"write_file_at_path",
                {{"path", ArgType::Text}, {"bytes", ArgType::Bytes}},
                RunOn::CommandThread,
                [](const CommandArgs& args) {
                  return json_or_failure(write_file_at_path(args.text("path"), args.bytes("bytes")));
                }});
}

// These commands pass the application data folder as well as the output root, since the core
// functions behind them take both. Outcomes without a value go through done_or_failure; the
// listing is converted to JSON.
void register_generated_files(CommandRegistry& registry) {
  registry.add(
      {"remember_generated_root", {{"outputRoot", ArgType::Text}}, RunOn::CommandThread, [](const CommandArgs& args) {
         return with_app_data([&](const fs::path& app_data) {
           return done_or_failure(remember_generated_root(app_data, args.text("outputRoot")));
         });
       }});
  registry.add(
      {"list_generated_files", {{"outputRoot", ArgType::Text}}, RunOn::CommandThread, [](const CommandArgs& args) {
         return with_app_data([&](const fs::path& app_data) -> Result {
           auto listing = list_generated_files(app_data, args.text("outputRoot"));
           if (!listing) return Failure{listing.error()};
           return json(to_json(listing.value()));
         });
       }});
  registry.add({"delete_generated_file",
                {{"root", ArgType::Text}, {"path", ArgType::Text}},
                RunOn::CommandThread,
                [](const CommandArgs& args) {
                  return with_app_data([&](const fs::path& app_data) {
                    return done_or_failure(delete_generated_file(app_data, args.text("root"), args.text("path")));
                  });
                }});
}

}  // namespace

// Only the rendered-file group needs anything from the services, and it is given just the event
// hub.
void register_library_commands(CommandRegistry& registry, ShellServices& services) {
  register_settings(registry);
  register_listings(registry);
  register_rendered_files(registry, services.events);
  register_generated_files(registry);
}

}  // namespace quillmere::shell

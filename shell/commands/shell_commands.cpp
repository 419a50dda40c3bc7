/*
 * Registers the commands that open links and paths, write the debug log and control the windows,
 * and gathers all command groups into one call. Opening goes through the opener service directly
 * on the command thread. The window commands run in the background and post their work to the
 * command thread, so their reply says that the work was queued, not that it was done. The
 * registered bodies refer to the services by reference, so the services must outlive both the
 * registry's use and any queued work.
 */
#include "shell/commands/shell_commands.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "core/debug_log.hpp"
#include "core/hardware_threads.hpp"
#include "core/text.hpp"
#include "shell/command_args.hpp"
#include "shell/commands/automation_file_commands.hpp"
#include "shell/commands/automation_run_commands.hpp"
#include "shell/commands/batch_commands.hpp"
#include "shell/commands/collections_commands.hpp"
#include "shell/commands/creator_commands.hpp"
#include "shell/commands/dialog_commands.hpp"
#include "shell/commands/folder_listing_commands.hpp"
#include "shell/commands/integration_commands.hpp"
#include "shell/commands/launch_commands.hpp"
#include "shell/commands/library_commands.hpp"
#include "shell/commands/settings_commands.hpp"
#include "shell/commands/template_commands.hpp"
#include "shell/commands/update_commands.hpp"

namespace quillmere::shell {
namespace {

// Turns an outcome without a value into a command reply: the error text on failure, JSON null on
// success.
Outcome<CommandValue> null_or(Outcome<void> done) {
  if (!done) return Failure{done.error()};
  return CommandValue{Json(nullptr)};
}

// Upper bound for a requested height. It also fits in an int, which the narrowing cast in
// resize_automation_window depends on.
constexpr std::int64_t kTallestWindow = 100000;

bool has_web_scheme(std::string_view url) {
  return starts_with_ignoring_ascii_case(url, "http://") || starts_with_ignoring_ascii_case(url, "https://");
}

}  // namespace

void register_shell_commands(CommandRegistry& registry, ShellServices& services) {
  registry.add({"open_url",
                {{"url", ArgType::Text}},
                RunOn::CommandThread,
                [&services](const CommandArgs& args) -> Outcome<CommandValue> {
                  // Trimmed before the scheme test, because a leading space would otherwise make a
                  // pasted link fail it. The trimmed text is also what gets opened.
                  const std::string url = trim_white_space(args.text("url"));
                  if (!has_web_scheme(url)) return Failure{"Only http and https links can be opened"};
                  return null_or(services.opener.open_url(url));
                }});

  // Unlike open_url, the path is passed on exactly as given, without trimming, since spaces can be
  // part of a file name.
  registry.add({"open_path", {{"path", ArgType::Text}}, RunOn::CommandThread, [&services](const CommandArgs& args) {
                  return null_or(services.opener.open_path(args.text("path")));
                }});

  registry.add({"reveal_path", {{"path", ArgType::Text}}, RunOn::CommandThread, [&services](const CommandArgs& args) {
                  return null_or(services.opener.reveal_path(args.text("path")));
                }});

  // The payload is declared as Any, so an event can log whatever JSON it has: an object, a number
  // or null.
  registry.add(
      {"append_debug_log",
       {{"event", ArgType::Text}, {"payload", ArgType::Any}},
       RunOn::CommandThread,
       [](const CommandArgs& args) { return null_or(append_debug_log(args.text("event"), args.value("payload"))); }});

  registry.add({"detect_render_concurrency", {}, RunOn::CommandThread, [](const CommandArgs&) -> Outcome<CommandValue> {
                  // Answers with the plain thread count. The limit that settings put on render
                  // concurrency is not applied here, so the number can be higher than what a save
                  // will keep.
                  return CommandValue{Json(hardware_threads())};
                }});
}

void register_window_commands(CommandRegistry& registry, ShellServices& services) {
  // Both post their window work to the user-interface thread and answer at
  // once; only a failure to post is reported.
  registry.add(
      {"close_automation_window", {}, RunOn::Background, [&services](const CommandArgs&) -> Outcome<CommandValue> {
         // The window is destroyed later, on the command thread. The result of post says only
         // whether that thread still accepts work.
         const bool posted = services.command_thread.post([&services] { services.windows.destroy("automation"); });
         if (!posted)
           return Failure{
               "Failed to close the processing window: the user-interface "
               "thread has stopped"};
         return CommandValue{Json(nullptr)};
       }});

  // The automation window's height follows its content; the front end keeps
  // it between its bounds, this only refuses what no window can be.
  registry.add({"resize_automation_window",
                {{"height", ArgType::Integer}},
                RunOn::Background,
                [&services](const CommandArgs& args) -> Outcome<CommandValue> {
                  const std::int64_t height = args.integer("height");
                  // Tested on the 64-bit value before it is narrowed, so a huge number can't wrap
                  // into a valid height. 1 and 100000 are accepted; 0 and 100001 are refused.
                  if (height < 1 || height > kTallestWindow)
                    return Failure{"The window height must be a whole number of pixels from 1 to " +
                                   std::to_string(kTallestWindow)};
                  // The height is captured by value because this body may have returned before the
                  // posted work runs, and a reference to the local would then dangle.
                  const bool posted = services.command_thread.post(
                      [&services, height] { services.windows.set_height("automation", static_cast<int>(height)); });
                  if (!posted)
                    return Failure{
                        "Failed to resize the processing window: the user-interface "
                        "thread has stopped"};
                  return CommandValue{Json(nullptr)};
                }});

  registry.add(
      {"open_main_window_from_popup", {}, RunOn::Background, [&services](const CommandArgs&) -> Outcome<CommandValue> {
         // Both steps sit in one posted task so that they run in order: the main window is ensured
         // first, then the event is addressed to it. Posting them separately would let other work
         // come between.
         const bool posted = services.command_thread.post([&services] {
           (void)services.windows.ensure("main");  // a failure is ignored
           services.events.emit_to("main", "automation-open-settings", nullptr);
         });
         if (!posted)
           return Failure{
               "Failed to open the Quillmere settings: the user-interface "
               "thread has stopped"};
         return CommandValue{Json(nullptr)};
       }});
}

// The single place where the command groups come together. A new group needs its call here and its
// header included above. Groups whose bodies use windows, events or other shared objects take the
// services as well; the rest take only the registry.
void register_all_commands(CommandRegistry& registry, ShellServices& services) {
  register_shell_commands(registry, services);
  register_window_commands(registry, services);
  register_library_commands(registry, services);
  register_settings_commands(registry);
  register_library_change_commands(registry);
  register_collections_commands(registry, services);
  register_cache_and_share_commands(registry, services);
  register_template_commands(registry, services);
  register_creator_commands(registry, services);
  register_dialog_commands(registry, services);
  register_folder_listing_commands(registry);
  register_batch_commands(registry, services);
  register_launch_commands(registry, services);
  register_automation_file_commands(registry);
  register_integration_commands(registry);
  register_update_commands(registry);
  register_automation_run_commands(registry, services);
}

}  // namespace quillmere::shell

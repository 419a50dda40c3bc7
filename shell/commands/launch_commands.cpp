#include "shell/commands/launch_commands.hpp"

#include "core/launch/input_paths.hpp"
#include "shell/command_args.hpp"

namespace quillmere::shell {

void register_launch_commands(CommandRegistry& registry, ShellServices& services) {
  registry.add(
      {"take_automation_jobs", {}, RunOn::CommandThread, [&services](const CommandArgs&) -> Outcome<CommandValue> {
         Json jobs = Json::array();
         for (const AutomationJobRequest& job : services.pending.take_jobs()) jobs.push_back(to_json(job));
         return CommandValue{std::move(jobs)};
       }});

  registry.add(
      {"take_pending_open_paths", {}, RunOn::CommandThread, [&services](const CommandArgs&) -> Outcome<CommandValue> {
         return CommandValue{Json(services.pending.take_open_paths())};
       }});

  registry.add({"resolve_automation_input_paths",
                {{"paths", ArgType::TextList}, {"recursive", ArgType::Boolean}, {"kind", ArgType::Text}},
                RunOn::CommandThread,
                [](const CommandArgs& args) -> Outcome<CommandValue> {
                  const std::string kind = args.text("kind");
                  if (kind != "designs" && kind != "library")
                    return Failure{"Unknown input kind '" + kind + "' (expected 'designs' or 'library')"};
                  auto resolved = launch::resolve_input_paths(args.text_list("paths"), args.boolean("recursive"),
                                                              kind == "library");
                  if (!resolved) return Failure{resolved.error()};
                  return CommandValue{Json(std::move(resolved).value())};
                }});
}

}  // namespace quillmere::shell

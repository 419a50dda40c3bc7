#include "shell/commands/automation_run_commands.hpp"

namespace quillmere::shell {

void register_automation_run_commands(CommandRegistry& registry, ShellServices& services) {
  registry.add(
      {"get_automation_jobs", {}, RunOn::CommandThread, [&services](const CommandArgs&) -> Outcome<CommandValue> {
         return CommandValue{services.automation.snapshot()};
       }});
  registry.add(
      {"cancel_automation_jobs", {}, RunOn::CommandThread, [&services](const CommandArgs&) -> Outcome<CommandValue> {
         services.automation.cancel_all();
         return CommandValue{Json(nullptr)};
       }});
}

}  // namespace quillmere::shell

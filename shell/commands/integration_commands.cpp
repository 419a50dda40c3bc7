#include "shell/commands/integration_commands.hpp"

#include "core/file_manager/explorer_integration.hpp"
#include "shell/command_args.hpp"
#include "shell/commands/command_results.hpp"

namespace quillmere::shell {
namespace {

using namespace results;
namespace fs = std::filesystem;
using Operation = Outcome<file_manager::ExplorerIntegrationStatus> (*)(const fs::path&);

CommandSpec status_command(std::string name, Operation operation) {
  return {std::move(name), {}, RunOn::CommandThread, [operation](const CommandArgs&) {
            return with_app_data([operation](const fs::path& app_data) -> Result {
              auto status = operation(app_data);
              if (!status) return Failure{status.error()};
              return json(file_manager::to_json(status.value()));
            });
          }};
}

}  // namespace

void register_integration_commands(CommandRegistry& registry) {
  registry.add(status_command("get_explorer_integration_status", file_manager::explorer_integration_status));
  registry.add(status_command("install_explorer_integration", file_manager::install_explorer_integration));
  registry.add(status_command("uninstall_explorer_integration", file_manager::uninstall_explorer_integration));
}

}  // namespace quillmere::shell

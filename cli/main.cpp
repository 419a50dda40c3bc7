// quillmere: the command-line tool. Renders and imports are handed to the
// application as job files and followed through its progress files; the
// library, collections, formats and settings commands read the data folder
// themselves.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_output.hpp"
#include "cli/collections_create.hpp"
#include "cli/command_line.hpp"
#include "cli/data_commands.hpp"
#include "cli/help_text.hpp"
#include "cli/job_command.hpp"
#include "cli/settings_command.hpp"
#include "core/app_identity.hpp"
#include "core/automation/cli_docs.hpp"

using namespace quillmere::cli;

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto parsed = parse_command_line(args);
  if (!parsed) {
    bool json = false;
    for (const auto& arg : args) json |= arg == "--json";
    return report_failure(parsed.error(), json);
  }
  const CommandLine& line = parsed.value();
  const std::string& command = line.command;
  if (command == "version") {
    std::cout << "quillmere " << quillmere::kAppVersion << "\n";
    return 0;
  }
  if (command == "help") {
    const auto help = command_help(line.help_topic);
    if (!help) return report_failure(invalid_args("Unknown command '" + line.help_topic + "'"), false);
    std::cout << *help;
    return 0;
  }
  if (command == "docs") {
    std::cout << quillmere::automation::cli_docs_text();
    return 0;
  }
  if (command == "render" || command == "import" || command == "library add") return run_job_command(line);
  if (command == "library list") return run_library_list(line);
  if (command == "collections list") return run_collections_list(line);
  if (command == "collections create") return run_collections_create(line);
  if (command == "formats list") return run_formats_list(line);
  return run_settings_command(line);
}

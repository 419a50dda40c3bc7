/*
 * Builds the usage texts the tool prints: a fixed summary of the commands, or the help of one
 * command or of a group such as "settings". Two constant tables hold the wording, one with usage
 * texts and one with examples, and they are joined by comparing command names. command_help looks
 * a name up in the usage table and passes each hit to one_command, which adds the shared output
 * options and the example. No state is kept, so a result depends on the argument alone.
 */
#include "cli/help_text.hpp"

#include <string_view>
#include <utility>

namespace quillmere::cli {
namespace {

// The columns match the option lines in COMMANDS, because this block is printed straight below
// them.
constexpr std::string_view OUTPUT_OPTIONS =
    "  --json                  print one JSON object with the result at the end\n"
    "  --progress-json         print every progress line as the application writes it\n";

// Each text must end in a line feed, since one_command appends options and example without a
// separator. Row order is the order in which a group's help lists its commands.
const std::pair<std::string_view, std::string_view> COMMANDS[] = {
    {"render",
     "Usage: quillmere render <inputs...> (--collection <id or name> | --set <name or folder>...) [options]\n"
     "Renders the design images in the given files and folders (folders are searched recursively) into\n"
     "the mockups of a collection or of template sets.\n"
     "  --collection <id|name>  the collection whose PSDs to use\n"
     "  --set <name|folder>     a template set of the library or a folder of PSDs (repeatable)\n"
     "  --format <id|name>      the export format (default: the one chosen in Settings)\n"
     "  --output <folder>       an existing folder for the rendered files (default: Settings)\n"},
    {"import",
     "Usage: quillmere import <inputs...> [--json] [--progress-json]\n"
     "Imports files and folders into the library, each into the section it belongs to.\n"},
    {"library add",
     "Usage: quillmere library add <inputs...> --to <mockup-psds|mockup-images|design-images> [options]\n"
     "Adds files and folders to one section of the library.\n"
     "  --to <section>          mockup-psds, mockup-images or design-images\n"},
    {"library list",
     "Usage: quillmere library list [--json]\n"
     "Lists the library folder, its template sets with their PSD counts, its design sets and its\n"
     "mockup image sets.\n"},
    {"collections list",
     "Usage: quillmere collections list [--json]\n"
     "Lists the collections of the library: id, name and number of PSDs.\n"},
    {"collections create",
     "Usage: quillmere collections create <name> <PSDs or sets...> [--json]\n"
     "Adds a collection of PSDs that are in the library: PSD files or set folders inside its Mockups\n"
     "folder, or set names.\n"},
    {"formats list",
     "Usage: quillmere formats list [--json]\n"
     "Lists the export formats; the default one is marked.\n"},
    {"settings list", "Usage: quillmere settings list [--json]\nShows every automation setting with its value.\n"},
    {"settings get", "Usage: quillmere settings get <key>\nShows the value of one automation setting.\n"},
    {"settings set",
     "Usage: quillmere settings set <key> <value>\n"
     "Changes one automation setting (explorer.autoClose: true or false; version: a whole number).\n"
     "explorer.enabled is changed in the application only.\n"
     "The application's settings app.libraryRoot, app.outputRoot (folders), app.defaultExportFormatId (an id\n"
     "or name of `quillmere formats list`), app.exportDpi (1 to 2400) and app.sampleTemplates (true or\n"
     "false) are set the same way.\n"},
    {"settings unset", "Usage: quillmere settings unset <key>\nRemoves one setting, so its default applies.\n"},
    {"settings reset",
     "Usage: quillmere settings reset\nPuts the settings the tool may change back to their defaults.\n"},
    {"docs", "Usage: quillmere docs\nPrints the full documentation (Markdown).\n"},
};

// Matched to COMMANDS by equality, so a row whose name is spelled differently is never printed.
const std::pair<std::string_view, std::string_view> EXAMPLES[] = {
    {"render", "quillmere render ~/Designs/summer --collection \"T-shirts\" --output ~/Renders"},
    {"import", "quillmere import ~/Downloads/new-mockups"},
    {"library add", "quillmere library add ~/Downloads/poster.psd --to mockup-psds"},
    {"library list", "quillmere library list --json"},
    {"collections list", "quillmere collections list"},
    {"collections create", "quillmere collections create \"T-shirts\" Tees"},
    {"formats list", "quillmere formats list"},
    {"settings list", "quillmere settings list"},
    {"settings get", "quillmere settings get explorer.autoClose"},
    {"settings set", "quillmere settings set explorer.autoClose false"},
    {"settings unset", "quillmere settings unset explorer.autoClose"},
    {"settings reset", "quillmere settings reset"},
    {"docs", "quillmere docs > quillmere-cli.md"},
};

// These are the commands main passes to run_job_command. A new job command has to be added here
// too, or its help lacks the shared options.
bool takes_output_options(std::string_view command) {
  return command == "render" || command == "import" || command == "library add";
}

std::string one_command(std::string_view name, std::string_view text) {
  std::string help(text);
  if (takes_output_options(name)) help += OUTPUT_OPTIONS;
  // The loop does not stop at a match: two rows for one command would print two examples, and a
  // command without a row gets none.
  for (const auto& [command, example] : EXAMPLES)
    if (command == name) help += "Example:\n  " + std::string(example) + "\n";
  return help;
}

}  // namespace

// Written by hand, not built from COMMANDS, so a new command has to be entered in both places.
std::string overview_help() {
  return "Usage: quillmere <command> [arguments]\n"
         "\n"
         "Commands:\n"
         "  render <inputs...>           render design images into mockups\n"
         "  import <inputs...>           import files into the library\n"
         "  library add <inputs...>      add files to one library section (--to)\n"
         "  library list                 list the library\n"
         "  collections list             list the collections\n"
         "  collections create <name> <PSDs or sets...>   make a collection\n"
         "  formats list                 list the export formats\n"
         "  settings list|get|set|unset|reset   the automation settings and app.* settings\n"
         "  docs                         print the full documentation\n"
         "  --help                       this help; '<command> --help' for one command\n"
         "  --version                    the tool's version\n"
         "\n"
         "Exit codes: 0 success, 1 files failed, 2 invalid arguments, 3 not found,\n"
         "5 application not found, not started or not answering, 130 cancelled.\n";
}

// An exact name returns at once; otherwise the rows of a group are collected. "library" yields the
// help of "library add" and "library list", each followed by a blank line. A name that matches no
// row yields nothing, which main reports as an unknown command.
std::optional<std::string> command_help(const std::string& command) {
  // Must come before the loop: an empty name would search for names starting with a space and find
  // none.
  if (command.empty()) return overview_help();
  std::string group;
  for (const auto& [name, text] : COMMANDS) {
    if (name == command) return one_command(name, text);
    // rfind from position 0 tests only the start of the name. The added space demands a whole
    // first word: "settings" finds "settings get", but "set" finds nothing.
    if (name.rfind(command + " ", 0) == 0) group += one_command(name, text) + "\n";
  }
  if (!group.empty()) return group;
  return std::nullopt;
}

}  // namespace quillmere::cli

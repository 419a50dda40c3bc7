#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/cli_error.hpp"

namespace quillmere::cli {

// What one run of the tool was asked to do, before any file is looked at.
struct CommandLine {
  // "render", "import", "library add", "library list", "collections list",
  // "collections create", "formats list", "settings list", "settings get", "settings set",
  // "settings unset", "settings reset", "docs", "help" or "version".
  std::string command;
  std::string help_topic;  // for "help": the command asked about, "" for the overview
  std::vector<std::string> inputs;
  std::optional<std::string> collection;
  std::vector<std::string> sets;
  std::optional<std::string> format;
  std::optional<std::string> output;
  std::optional<std::string> target;  // "library add --to"
  std::string key;                    // settings get / set / unset
  std::string value;                  // settings set
  bool json = false;
  bool progress_json = false;

  bool operator==(const CommandLine&) const = default;
};

// True for "mockup-psds", "mockup-images" and "design-images".
bool is_library_target(const std::string& target);

// Reads the arguments after the program name. Options take their value as
// the next argument or after "=" ("--set=Shirts"); "--" ends the options.
// "--help" anywhere turns the run into help for the command named before it.
// Every refusal is "invalid-args": an unknown command or option, an option the
// command does not take, a missing value, no inputs, a render with neither
// --collection nor --set, a --to that is not a library target, a settings
// command with the wrong number of arguments.
CliOutcome<CommandLine> parse_command_line(const std::vector<std::string>& args);

}  // namespace quillmere::cli

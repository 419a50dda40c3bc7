/*
 * Turns the program's arguments into a CommandLine or an "invalid-args" error. parse_command_line
 * answers version and help first, then finds the command's CommandShape, separates options from
 * positional arguments and finally checks counts and rules that span several options. A new
 * command needs a row in the shape table; a new option also needs a branch in the assignment
 * chain, or it would be accepted and dropped.
 */
#include "cli/command_line.hpp"

#include <algorithm>
#include <string_view>

namespace quillmere::cli {
namespace {

struct CommandShape {
  std::string_view name;
  std::vector<std::string_view> options;  // without the leading "--"
  int min_args;                           // positional arguments
  int max_args;                           // -1: any number
};

// Built on the first call and kept, because find_shape hands out pointers into it.
const std::vector<CommandShape>& command_shapes() {
  static const std::vector<CommandShape> shapes = {
      {"render", {"collection", "set", "format", "output", "json", "progress-json"}, 1, -1},
      {"import", {"json", "progress-json"}, 1, -1},
      {"library add", {"to", "json", "progress-json"}, 1, -1},
      {"library list", {"json"}, 0, 0},
      {"collections list", {"json"}, 0, 0},
      {"collections create", {"json"}, 2, -1},
      {"formats list", {"json"}, 0, 0},
      {"settings list", {"json"}, 0, 0},
      {"settings get", {}, 1, 1},
      {"settings set", {}, 2, 2},
      {"settings unset", {}, 1, 1},
      {"settings reset", {}, 0, 0},
      {"docs", {}, 0, 0},
  };
  return shapes;
}

// Options count as taking a value unless excluded here; a new flag left out would swallow the next
// argument.
bool takes_value(std::string_view option) {
  return option != "json" && option != "progress-json";
}

const CommandShape* find_shape(std::string_view name) {
  for (const auto& shape : command_shapes())
    if (shape.name == name) return &shape;
  return nullptr;
}

// These words must match the first words of the two-word names in the table, or their commands are
// never found.
bool has_group(std::string_view word) {
  return word == "library" || word == "collections" || word == "formats" || word == "settings";
}

CliError usage(const std::string& message) {
  return invalid_args(message + ". Run 'quillmere --help' for usage.");
}

}  // namespace

bool is_library_target(const std::string& target) {
  return target == "mockup-psds" || target == "mockup-images" || target == "design-images";
}

CliOutcome<CommandLine> parse_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  if (args.empty()) return usage("No command given");
  const std::string& first = args[0];
  if (first == "--version") {
    if (args.size() > 1) return usage("--version takes no arguments");
    line.command = "version";
    return line;
  }
  if (first == "--help" || first == "-h" || first == "help") {
    line.command = "help";
    if (first == "help" && args.size() > 1) line.help_topic = args[1];
    return line;
  }

  std::size_t next = 1;
  std::string name = first;
  if (has_group(first)) {
    // "library --help" gives the group's help, while "library" alone is an error.
    if (args.size() < 2 || args[1] == "--help") {
      line.command = "help";
      line.help_topic = first;
      if (args.size() < 2) return usage("'" + first + "' needs a subcommand");
      return line;
    }
    name = first + " " + args[1];
    next = 2;
  }
  const CommandShape* shape = find_shape(name);
  if (!shape) return usage("Unknown command '" + name + "'");
  // Help wins over every later check, so "render --bogus --help" is no error. It is found anywhere
  // after the command, even behind "--".
  if (std::find(args.begin() + static_cast<std::ptrdiff_t>(next), args.end(), "--help") != args.end()) {
    line.command = "help";
    line.help_topic = name;
    return line;
  }
  line.command = name;

  std::vector<std::string> positional;
  bool options_ended = false;
  for (std::size_t i = next; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A word with a single dash, such as "-x.png", is an input; after "--" so is "--x.png".
    if (options_ended || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    // In "--set=Mugs" the equals sign is at 5, so the name is the 5 - 2 = 3 characters "set".
    const std::string option = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    if (std::find(shape->options.begin(), shape->options.end(), option) == shape->options.end())
      return usage("Unknown option '--" + option + "' for '" + name + "'");
    std::string value;
    if (takes_value(option)) {
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        // Takes the next argument whatever it looks like: "--set --json" names a set "--json".
        // Advancing i keeps it from being parsed again.
        value = args[++i];
      } else {
        return usage("Option '--" + option + "' needs a value");
      }
      // Catches both "--set=" and an empty next argument.
      if (value.empty()) return usage("Option '--" + option + "' needs a value");
    } else if (equals != std::string::npos) {
      return usage("Option '--" + option + "' takes no value");
    }
    // Repeated --set options add up, while for the other options with a value the last one wins.
    if (option == "json")
      line.json = true;
    else if (option == "progress-json")
      line.progress_json = true;
    else if (option == "collection")
      line.collection = value;
    else if (option == "set")
      line.sets.push_back(value);
    else if (option == "format")
      line.format = value;
    else if (option == "output")
      line.output = value;
    else if (option == "to")
      line.target = value;
  }

  const int count = static_cast<int>(positional.size());
  if (count < shape->min_args) {
    if (name == "collections create") return usage("'collections create' needs a name and at least one PSD or set");
    if (shape->max_args < 0) return usage("'" + name + "' needs at least one input file or folder");
    return usage("'" + name + "' needs " + std::to_string(shape->min_args) + " argument(s)");
  }
  // Names the first argument too many: for "settings get a b" the limit is 1, so it is
  // positional[1], "b".
  if (shape->max_args >= 0 && count > shape->max_args)
    return usage("Unexpected argument '" + positional[static_cast<std::size_t>(shape->max_args)] + "'");
  // Giving both is accepted here; only giving neither is refused.
  if (name == "render" && !line.collection && line.sets.empty())
    return usage("'render' needs --collection or at least one --set");
  if (name == "library add") {
    if (!line.target) return usage("'library add' needs --to mockup-psds, mockup-images or design-images");
    if (!is_library_target(*line.target))
      return usage("Unknown library target '" + *line.target + "' (use mockup-psds, mockup-images or design-images)");
  }
  // Settings commands fill key and value and leave inputs empty. For the others the list is moved,
  // so positional must not be read afterwards.
  if (name.rfind("settings ", 0) == 0) {
    if (count >= 1) line.key = positional[0];
    if (count >= 2) line.value = positional[1];
  } else {
    line.inputs = std::move(positional);
  }
  return line;
}

}  // namespace quillmere::cli
